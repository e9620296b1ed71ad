// Bad input answered with proper HTTP errors and never a crash; keep-alive,
// pipelining and several clients at once.

#include <thread>

#include "fixture.h"

namespace qm::service::test {
namespace {

class RobustnessTest : public ServiceFixture {
 protected:
  std::string valid_message(WireFormat format = WireFormat::kWbxml) {
    TestClient c = client("dev-bytes", AuthScheme::kBasic, format);
    Element msg = c.start_message(true);
    Element& body = TestClient::body_of(msg);
    Element alert(tags::kAlert);
    alert.add(tags::kCmdID, "1");
    alert.add(tags::kData, "201");
    Element& item = alert.add(tags::kItem);
    item.add(loc_element(tags::kTarget, "cont"));
    item.add(loc_element(tags::kSource, "contacts"));
    body.add(std::move(alert));
    body.add(tags::kFinal);
    return encode_message(msg, format);
  }
};

TEST_F(RobustnessTest, CutOffAndGarbledWbxmlIsABadRequest) {
  std::string whole = valid_message();
  HttpClient http(service_->port());
  for (size_t cut = 0; cut < whole.size(); cut += 5) {
    auto answer = http.post("/sync", "application/vnd.syncml+wbxml", whole.substr(0, cut));
    ASSERT_TRUE(answer) << "cut at " << cut;
    EXPECT_EQ(answer->status, 400) << "cut at " << cut;
  }
  std::string flipped = whole;
  for (size_t i = 4; i < flipped.size(); i += 3) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  auto answer = http.post("/sync", "application/vnd.syncml+wbxml", flipped);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  // Nesting deeper than the reader takes.
  std::string deep = std::string("\x02\x9f\x53\x6a\x00", 5);
  for (int i = 0; i < 40; ++i) deep += '\x6d';
  answer = http.post("/sync", "application/vnd.syncml+wbxml", deep);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  // Well-formed XML that is not SyncML, and XML with an entity we do not expand.
  answer = http.post("/sync", "application/vnd.syncml+xml", "<SyncML><SyncBody/></SyncML>");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  answer = http.post("/sync", "application/vnd.syncml+xml",
                     "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><SyncML><SyncHdr><MsgID>&a;</MsgID></SyncHdr></SyncML>");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  // The service still works.
  answer = http.post("/sync", "application/vnd.syncml+wbxml", whole);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(RobustnessTest, RequestsThatBreakHttpRulesGetTheirStatus) {
  struct Case {
    std::string raw;
    int status;
  };
  const std::string host = "Host: 127.0.0.1\r\n";
  const Case cases[] = {
      {"POST /sync HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\nContent-Length: 3\r\n\r\nabc", 415},
      {"GET /sync HTTP/1.1\r\n" + host + "\r\n", 405},
      {"POST /sync HTTP/1.1\r\n" + host + "Content-Type: application/vnd.syncml+wbxml\r\nContent-Length: 0\r\n\r\n",
       400},
      {"POST /sync HTTP/1.1\r\n" + host +
           "Content-Type: application/vnd.syncml+wbxml\r\nContent-Length: 999999999\r\n\r\n",
       413},
      {"POST /sync HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nFFFFFFF\r\n", 413},
      {"POST /sync HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nxyz\r\n", 400},
      {"POST /sync HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {"POST /sync HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"BROKEN\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'x') + "\r\n\r\n", 431},
      {"GET /no/such/page HTTP/1.1\r\n" + host + "\r\n", 404},
      {"PUT /register.htm HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    HttpClient http(service_->port());
    auto answer = http.exchange(c.raw);
    ASSERT_TRUE(answer) << c.raw.substr(0, 60);
    EXPECT_EQ(answer->status, c.status) << c.raw.substr(0, 60);
  }
  EXPECT_TRUE(service_->alive());
}

TEST_F(RobustnessTest, ConnectionsStayOpenAndTakePipelinedRequests) {
  HttpClient http(service_->port());
  for (int i = 0; i < 3; ++i) {
    auto answer = http.get("/live.htm");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  EXPECT_EQ(http.connections_opened(), 1);
  // Two requests in one write: two answers, in order.
  std::string two = "GET /live.htm HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\n\r\n";
  auto first = http.exchange(two);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  auto second = http.exchange("");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 404);
  // A client that waits for "100 Continue" gets it before the answer.
  std::string body = valid_message();
  ASSERT_TRUE(http.send_only("POST /sync HTTP/1.1\r\nHost: x\r\nContent-Type: application/vnd.syncml+wbxml\r\n"
                             "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  auto interim_then_answer = http.exchange(body);
  ASSERT_TRUE(interim_then_answer);
  EXPECT_EQ(interim_then_answer->status, 200);
  EXPECT_EQ(interim_then_answer->interim, 1);
  EXPECT_EQ(http.connections_opened(), 1);
  // HTTP/1.0 and "Connection: close" end the connection after the answer.
  auto closing = http.exchange("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->header("Connection"), "close");
  EXPECT_TRUE(http.closed_by_server());
}

TEST_F(RobustnessTest, SeveralClientsSynchroniseAtOnce) {
  constexpr int kClients = 6;
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(run_service_command(dir_.path(), {"account", "create", std::to_string(20000000 + i), "password" + std::to_string(i)}), 0);
  }
  std::vector<ClientDatabase> dbs;
  for (int i = 0; i < kClients; ++i) dbs.emplace_back("contacts", "cont", "text/x-vcard");
  std::vector<SyncResult> results(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      TestClient c(service_->port(), "dev-" + std::to_string(i), std::to_string(20000000 + i), "password" + std::to_string(i));
      dbs[i].mode = 201;
      for (int k = 0; k < 40; ++k) dbs[i].add(make_contact("P" + std::to_string(k), "C" + std::to_string(i), "1"));
      SyncOptions small;
      small.max_msg_size = 3000;  // several messages each, so the sessions interleave
      results[i] = c.sync({&dbs[i]}, small);
    });
  }
  for (std::thread& t : threads) t.join();
  std::string error;
  std::unique_ptr<Store> store = Store::open(dir_.path(), error);
  ASSERT_TRUE(store);
  for (int i = 0; i < kClients; ++i) {
    EXPECT_TRUE(results[i].ok) << i << ": " << results[i].error;
    std::optional<Account> account = store->find_account(std::to_string(20000000 + i));
    ASSERT_TRUE(account);
    EXPECT_EQ(store->item_count(store->find_database(account->id, "cont")->id), 40);
  }
}

}  // namespace
}  // namespace qm::service::test
