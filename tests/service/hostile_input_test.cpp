// Messages built to cost the service more than they cost their sender: they
// are refused within bounded memory and the service keeps serving.

#include <thread>

#include "fixture.h"
#include "forged_wbxml.h"
#include "http_server.h"

namespace qm::service::test {
namespace {

class HostileInputTest : public ServiceFixture {};

TEST_F(HostileInputTest, StringTableAmplificationIsRefusedInBoundedMemory) {
  // 20,000 references to a 100 KB string: a 140 KB message that would
  // decode to 2 GB, sent before any login.
  std::string message = amplified_header_message(std::string(100000, 'A'), 20000, "amp-device");
  ASSERT_LT(message.size(), 150000u);
  size_t before = service_->memory_kib();
  HttpClient http(service_->port());
  auto answer = http.post("/sync", "application/vnd.syncml+wbxml", message);
  ASSERT_TRUE(answer) << "no answer";
  EXPECT_EQ(answer->status, 413);
  EXPECT_LT(answer->body.size(), 1000u);
  ASSERT_TRUE(service_->alive());
  size_t peak = service_->memory_kib("VmHWM");
  EXPECT_LT(peak, before + 64 * 1024) << "before " << before << " KiB, peak " << peak << " KiB";

  // A normal run goes on.
  ClientDatabase contacts("contacts", "cont", "text/x-vcard");
  contacts.add(make_contact("Amp", "Ann", "+1 555 0100"));
  TestClient c = client("after-amp");
  SyncResult r = c.sync({&contacts});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(server_items("cont").size(), 1u);
}

TEST_F(HostileInputTest, MessagesWithoutLoginLeaveNothingLargeBehind) {
  // Credential-less messages with 600 KB of device id each, and with
  // megabyte of commands: neither is kept.
  size_t before = service_->memory_kib();
  HttpClient http(service_->port());
  for (int i = 0; i < 300; ++i) {
    std::string device = (i % 2 ? std::string(600 * 1024, 'd') : std::string(200, 'e')) + std::to_string(i);
    TestClient tc(service_->port(), device, "", "", AuthScheme::kBasic);
    Element msg = tc.start_message(false);
    Element& put = TestClient::body_of(msg).add(tags::kPut);
    put.add(tags::kCmdID, "1");
    put.add(tags::kItem).add(tags::kData, i % 2 ? std::string("x") : std::string(900 * 1024, 'p'));
    auto answer = http.post("/sync", "application/vnd.syncml+wbxml", encode_message(msg, WireFormat::kWbxml));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, i % 2 ? 400 : 200) << i;
  }
  size_t after = service_->memory_kib();
  if (kMemoryMeasurable) {
    EXPECT_LT(after, before + 32 * 1024) << "before " << before << " KiB, after " << after << " KiB";
  }
}

// A request whose handling runs out of memory costs its own answer only.
TEST(HttpServerFailureTest, AHandlerThatThrowsGetsA500AndTheServerGoesOn) {
  HttpServer server;
  HttpServer::Options options;
  options.port = 0;
  std::string error;
  ASSERT_TRUE(server.listen(options, error)) << error;
  int calls = 0;
  server.set_handler([&](const HttpRequest& request, const ConnectionInfo&) {
    ++calls;
    if (request.path == "/big") throw std::bad_alloc();
    HttpReply reply;
    reply.response = text_response(200, "fine");
    return reply;
  });
  std::thread serving([&] { server.run(); });
  {
    HttpClient http(server.port());
    auto failed = http.get("/big");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    HttpClient again(server.port());
    auto fine = again.get("/small");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    EXPECT_EQ(fine->body, "fine\n");
  }
  server.stop();
  serving.join();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qm::service::test
