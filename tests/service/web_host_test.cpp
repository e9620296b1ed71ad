// The web host: account registration as the product sends it, error-report
// upload and the small pages.

#include <regex>

#include "fixture.h"

namespace qm::service::test {
namespace {

class WebHostTest : public ServiceFixture {
 protected:
  // The registration request the way the product writes it.
  std::optional<HttpAnswer> register_account(const std::string& password, const std::string& password2) {
    HttpClient http(service_->port());
    return http.exchange("GET /wap/wapregister.jsp?method=reg&phoneNumber=13800000000&email=user%40example.com"
                         "&password=" + password + "&password2=" + password2 +
                         "&timezone=8 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/vnd.syncml+xml\r\n"
                         "Accept-Charset: UTF-8\r\nContent-Type: application/vnd.syncml+xml; charset=\"utf-8\"\r\n"
                         "Connection: close\r\nContent-Length: 0\r\nUser-Agent: lirra lirra\r\n"
                         "Cache-Control: no-store\r\n\r\n");
  }
};

TEST_F(WebHostTest, RegistrationCreatesAnAccountNamedInTheLocation) {
  std::optional<HttpAnswer> answer = register_account("secret99", "secret99");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->header("Connection"), "close");
  // The product takes what follows "phone=" up to the carriage return.
  std::smatch m;
  std::string head = answer->head;
  ASSERT_TRUE(std::regex_search(head, m, std::regex("Location: [^\r]*phone=([0-9]+)\r\n"))) << head;
  std::string number = m[1];
  EXPECT_NE(number, kAccount);

  TestClient c(service_->port(), "dev-new", number, "secret99", AuthScheme::kBasic);
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  SyncResult r = c.sync({&cont});
  EXPECT_TRUE(r.ok) << r.error;

  std::optional<HttpAnswer> second = register_account("secret99", "secret99");
  ASSERT_TRUE(second);
  ASSERT_TRUE(std::regex_search(second->head, m, std::regex("phone=([0-9]+)")));
  EXPECT_NE(m[1], number) << "each registration gets its own number";
}

TEST_F(WebHostTest, RegistrationsWithBadFieldsGetNoNumber) {
  for (auto [password, password2] : {std::pair{"secret99", "other999"}, std::pair{"short", "short"}}) {
    std::optional<HttpAnswer> answer = register_account(password, password2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->head.find("phone="), std::string::npos);
  }
  HttpClient http(service_->port());
  std::optional<HttpAnswer> answer = http.get("/wap/wapregister.jsp?method=other&password=secret99&password2=secret99");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  std::string out;
  ASSERT_EQ(run_service_command(dir_.path(), {"account", "list"}, &out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // the heading and the fixture's account
}

TEST_F(WebHostTest, ErrorReportsAreKept) {
  HttpClient http(service_->port());
  std::string report("account\0device\0http://x/sync\0extra words", 40);
  std::optional<HttpAnswer> answer =
      http.post("/web/savelog/savelog.jsp?method=post&platform=winoutl&uid=10000001", "application/octet-stream", report);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  answer = http.post("/web/savelog/savelog.jsp?method=post&platform=winoutl", "text/plain", "x");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400) << "a report names its user";
  answer = http.get("/web/savelog/savelog.jsp?method=post&platform=winoutl&uid=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 405);
  std::string out;
  ASSERT_EQ(run_service_command(dir_.path(), {"reports"}, &out), 0);
  EXPECT_NE(out.find("uid 10000001  winoutl  40 bytes  account|device|http://x/sync|extra words"), std::string::npos)
      << out;
}

TEST_F(WebHostTest, PagesAreServed) {
  HttpClient http(service_->port());
  for (const char* page : {"/", "/register.htm", "/register.htm?10000001", "/live.htm"}) {
    std::optional<HttpAnswer> answer = http.get(page);
    ASSERT_TRUE(answer) << page;
    EXPECT_EQ(answer->status, 200) << page;
    EXPECT_EQ(answer->header("Content-Type"), "text/html; charset=utf-8") << page;
    EXPECT_NE(answer->body.find("<html>"), std::string::npos) << page;
  }
  std::optional<HttpAnswer> head = http.exchange("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

}  // namespace
}  // namespace qm::service::test
