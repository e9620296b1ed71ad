// Registration from the wizard's page against qm_sync_service on loopback
// (the account exists afterwards and syncs), against a scripted server
// whose replies name no usable number, and while the service takes its
// time: the user-interface thread keeps running throughout.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <memory>

#include "host_recorders.h"
#include "loopback_http_server.h"
#include "registration_request.h"
#include "service_process.h"
#include "settings_form.h"
#include "store.h"
#include "syncml_test_client.h"
#include "temp_dir.h"
#include "wizard_test_support.h"

namespace qm::ui {
namespace {

using namespace std::chrono_literals;
using qm::service::AuthScheme;
using qm::service::test::ClientDatabase;
using qm::service::test::ServiceProcess;
using qm::service::test::SyncResult;
using qm::service::test::TestClient;
using qm::test::MessageBoxRecorder;

// A loopback port on which nothing listens (taken and given back at once).
int UnusedPort() {
  // Binding port 0 lets the system pick a free loopback port, and getsockname reads it back.
  // Closing the socket then leaves nothing listening there. Returns 0 if either call fails.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

class RegistrationTest : public WizardTest {
 protected:
  // The settings dialog is created and entered in forms() so that a successful registration can
  // fill it. TearDown clears that pointer before destroying the dialog.
  void SetUp() override {
    WizardTest::SetUp();
    settings_ = std::make_unique<TForm2>();
    forms().settings = settings_.get();
  }
  void TearDown() override {
    forms().settings = nullptr;
    settings_.reset();
    WizardTest::TearDown();
  }

  // Fills the registration page and presses Register; waits until the
  // wizard is enabled again (the exchange is over). Returns how long that
  // took.
  std::chrono::milliseconds Register(const QString& email, const QString& password, int zone = 55) {
    OpenRegistration();
    Type("Edit6", "13912345678");
    Type("Edit1", email);
    Type("Edit2", password);
    Type("Edit3", password);
    Child<QComboBox>("ComboBox1")->setCurrentIndex(zone);
    const auto start = std::chrono::steady_clock::now();
    Click("Button5");
    // The wizard is disabled while the exchange runs and enabled again when it ends, whatever the
    // outcome; 40 s is the upper bound on the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->isEnabled(); }, 40000));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  std::unique_ptr<TForm2> settings_;
};

class ServiceRegistrationTest : public RegistrationTest {
 protected:
  // The service keeps its data under the test's temporary directory, and the wizard is then
  // pointed at it on 127.0.0.1.
  void Start(std::vector<std::string> args = {}) {
    service_ = std::make_unique<ServiceProcess>(data_.path() / "service", std::move(args));
    ASSERT_TRUE(service_->started()) << service_->log();
    form_->set_registration_endpoint("127.0.0.1", service_->port());
  }
  void TearDown() override {
    if (service_) {
      // Stopping must end with status 0; otherwise the service's log is printed.
      EXPECT_EQ(service_->stop(), 0) << service_->log();
    }
    RegistrationTest::TearDown();
  }
  // Opens the service's store directly to read what registration wrote. A failed open is reported
  // and gives no account.
  std::optional<qm::service::Account> Account(const std::string& number) {
    std::string error;
    std::unique_ptr<qm::service::Store> store = qm::service::Store::open(service_->data_dir(), error);
    EXPECT_TRUE(store) << error;
    if (!store) return std::nullopt;
    return store->find_account(number);
  }
  // A sync with the account is accepted by the service.
  void ExpectSyncAccepted(const std::string& number, const std::string& password) {
    // A Basic-auth sync of one contacts database shows that the new number and password are
    // accepted.
    TestClient client(service_->port(), "wizard-device", number, password, AuthScheme::kBasic);
    ClientDatabase contacts("contacts", "cont", "text/x-vcard");
    contacts.mode = 201;
    SyncResult result = client.sync({&contacts});
    EXPECT_TRUE(result.ok) << result.error;
  }

  qm::test::TempDir data_;
  std::unique_ptr<ServiceProcess> service_;
};

// After a success the wizard shows page 3 with the new number and password, fills the settings
// dialog, marks the first step successful and shows one OK box naming the number. The service's
// store holds the e-mail, the fixed registration phone, and zone 55 as offset "8".
TEST_F(ServiceRegistrationTest, NewAccountIsRegisteredShownAndSyncs) {
  Start();
  MessageBoxRecorder boxes;
  Register("someone@example.com", "secret99");
  ASSERT_EQ(g_registered.size(), 1u);
  const std::string number = g_registered[0].user;
  ASSERT_FALSE(number.empty());
  EXPECT_STREQ(g_registered[0].password, "secret99");
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);

  // The account page and the settings dialog show the new account.
  EXPECT_EQ(form_->current_page(), 3);
  EXPECT_EQ(Child<QLineEdit>("Edit4")->text().toStdString(), number);
  EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), "secret99");
  EXPECT_EQ(settings_->findChild<QLineEdit*>("Edit1")->text().toStdString(), number);
  EXPECT_EQ(settings_->findChild<QLineEdit*>("Edit2")->text(), "secret99");
  EXPECT_EQ(Child<QLabel>("img1")->pixmap().toImage(), Child<QLabel>("ImageSuccend")->pixmap().toImage());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"注册成功!\r\n请牢记:" + std::u16string(number.begin(), number.end()));
  EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, MB_OK);
  // Registering stores nothing by itself.
  EXPECT_TRUE(g_saved.empty());

  std::optional<qm::service::Account> account = Account(number);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, "someone@example.com");
  EXPECT_EQ(account->phone, kRegistrationPhone);
  EXPECT_EQ(account->timezone, "8");
  ExpectSyncAccepted(number, "secret99");
}

// Spaces, '&', '=' and Chinese must survive the request, so that the stored e-mail and the
// password used for the sync come back byte for byte. Zone 48's float offset is sent with its
// float rounding, which is why the stored value has a long decimal.
TEST_F(ServiceRegistrationTest, FieldsWithSeparatorsSpacesAndChineseArriveIntact) {
  Start();
  MessageBoxRecorder boxes;
  const QString email = QStringLiteral("张 三&x=y@例子.中国");
  Register(email, "p&ss =w1", 48);
  ASSERT_EQ(g_registered.size(), 1u);
  const std::string number = g_registered[0].user;
  std::optional<qm::service::Account> account = Account(number);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, email.toStdString());
  EXPECT_EQ(account->timezone, "5.44999980926514");
  ExpectSyncAccepted(number, "p&ss =w1");
}

TEST_F(ServiceRegistrationTest, UserInterfaceKeepsRunningWhileTheServiceDelays) {
  // The expectations treat delay=1500 as the service holding its reply for about 1.5 s, so the
  // register call must take at least 1.4 s.
  Start({"--fault", "delay=1500"});
  MessageBoxRecorder boxes;
  // A 20 ms timer counts turns of the event loop; at least 20 ticks means the loop kept running
  // for about 400 ms of the wait.
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  bool disabled_while_waiting = false;
  // Checked 300 ms in, while the service is still delaying: the wizard must be disabled at that
  // point.
  QTimer::singleShot(300, [&] { disabled_while_waiting = !form_->isEnabled(); });
  const auto took = Register("slow@example.com", "secret99");
  timer.stop();
  EXPECT_GE(took, 1400ms);
  EXPECT_TRUE(disabled_while_waiting);
  // A blocked thread would have fired the timer at most once.
  EXPECT_GE(ticks, 20);
  ASSERT_EQ(g_registered.size(), 1u);
  EXPECT_TRUE(Account(g_registered[0].user));
}

// Replies that name no usable number, a peer that never answers, and no
// peer at all: a message, nothing stored, the wizard enabled on its page.
TEST_F(RegistrationTest, FailedRegistrationsStoreNothing) {
  qm::test::LoopbackHttpServer server;
  using qm::test::HttpReply;
  // Builds a 302 reply whose Location carries the phone parameter the wizard reads. close ends the
  // connection after the reply.
  auto located = [](const std::string& where) {
    HttpReply reply = HttpReply::Make(302, {{"Location", where}}, "");
    reply.close = true;
    return reply;
  };
  struct Case {
    const char* name;
    HttpReply reply;
    bool listening;
    const char16_t* text;
    const char16_t* caption;
  };
  // In the redirects only the phone parameter varies: absent, 32 digits, or containing letters.
  // Each one must be refused just like an empty reply.
  const Case cases[] = {
      {"no number", located("http://h/register.htm"), true, u"帐号申请失败!", u"初次使用向导"},
      {"32 digits", located("http://h/register.htm?phone=" + std::string(32, '1')), true, u"帐号申请失败!",
       u"初次使用向导"},
      {"letters", located("http://h/register.htm?phone=12ab34"), true, u"帐号申请失败!", u"初次使用向导"},
      {"closed without a word", HttpReply::Raw(""), true, u"帐号申请失败!", u"初次使用向导"},
      {"no reply within the limit", HttpReply::Silence(), true, u"帐号申请失败!\r\n网络超时,请检查网络是否正常!",
       u"初次使用向导"},
      {"nobody listening", HttpReply::Silence(), false, u"网络链接错误!请检查网络链接是否正常.", u"网络错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_registered.clear();
    HttpReply reply = c.reply;
    // An empty reply that isn't silent is sent as an immediate close, so the peer hangs up without
    // sending a byte.
    if (reply.bytes.empty() && !reply.silent) reply.close = true;
    server.Script({reply});
    // The last case points at a port with nothing listening, which gives the network-error box.
    form_->set_registration_endpoint("127.0.0.1", c.listening ? server.port() : UnusedPort());
    // A 500 ms limit lets the silent peer run into the timeout quickly.
    form_->set_reply_limit(500ms);
    MessageBoxRecorder boxes;
    Register("someone@example.com", "secret99");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(g_registered.empty());
    EXPECT_TRUE(g_saved.empty());
    EXPECT_EQ(Child<QLineEdit>("Edit4")->text(), "");
    EXPECT_EQ(form_->current_page(), 2);
    EXPECT_TRUE(form_->isEnabled());
  }
  // What the scripted server read is the request of the wizard.
  const auto requests = server.Requests();
  // The first case's request is the one checked. The @ arrives as %40, the password is sent twice
  // as password and password2, and zone 55 is sent as timezone=8.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target,
            "/wap/wapregister.jsp?method=reg&phoneNumber=13800000000&email=someone%40example.com"
            "&password=secret99&password2=secret99&timezone=8");
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].header("User-Agent"), "lirra lirra");
}

}  // namespace
}  // namespace qm::ui
