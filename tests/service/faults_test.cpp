// Scripted faults: set through the control requests, each one visible to a
// client the way it is meant to be.

#include "fixture.h"

namespace qm::service::test {
namespace {

class FaultsTest : public ServiceFixture {
 protected:
  Element first_message(TestClient& c) {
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
    return msg;
  }
};

TEST_F(FaultsTest, ControlRequestsSetListAndClearTheRules) {
  HttpClient http(service_->port());
  auto answer = http.post("/control/faults", "text/plain", "drop@3*1\ndelay=20");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  answer = http.get("/control/faults");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "drop@3*1\ndelay=20\n");
  answer = http.post("/control/faults", "text/plain", "nonsense");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  answer = http.exchange("DELETE /control/faults HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  answer = http.get("/control/faults");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "");
}

TEST_F(FaultsTest, EachFaultReachesTheClient) {
  struct Case {
    const char* rule;
    bool answered;
    int http_status;
    bool syncml;
    const char* header_status;
    bool noresp;
  };
  const Case cases[] = {
      {"http=503@1*1", true, 503, false, "", false},
      {"garbage@1*1", true, 200, false, "", false},
      {"hdr=500@1*1", true, 200, true, "500", false},
      {"noresp@1*1", true, 200, true, "", true},
      {"delay=30@1*1", true, 200, true, "", false},
      {"drop@1*1", false, 0, false, "", false},
      {"drop-reply@1*1", false, 0, false, "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(set_faults(c.rule));
    TestClient tc = client("dev-fault-" + std::to_string(n++), AuthScheme::kBasic);
    std::optional<Element> reply = tc.send(first_message(tc));
    const std::optional<HttpAnswer>& answer = tc.last_answer();
    EXPECT_EQ(answer.has_value(), c.answered) << c.rule;
    if (answer) {
      EXPECT_EQ(answer->status, c.http_status) << c.rule;
    }
    EXPECT_EQ(reply.has_value(), c.syncml) << c.rule;
    if (reply) {
      std::string expected = *c.header_status ? c.header_status : "212";
      EXPECT_EQ(header_status(*reply), std::stoi(expected)) << c.rule;
      EXPECT_EQ(reply->find(tags::kSyncHdr)->has(tags::kNoResp), c.noresp) << c.rule;
    }
    // Used up: the next message goes through untouched.
    TestClient again = client("dev-again-" + std::to_string(n), AuthScheme::kBasic);
    reply = again.send(first_message(again));
    ASSERT_TRUE(reply) << c.rule;
    EXPECT_EQ(header_status(*reply), 212) << c.rule;
  }
}

TEST_F(FaultsTest, AMessageSentAgainAfterALostAnswerIsNotAppliedTwice) {
  TestClient c = client("dev-resend", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(first_message(c));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);

  // Package 3 with one addition; its answer is lost once.
  ASSERT_TRUE(set_faults("drop-reply@2*1"));
  Element msg = c.start_message(false);
  Element& body = TestClient::body_of(msg);
  Element sync(tags::kSync);
  sync.add(tags::kCmdID, "2");
  sync.add(loc_element(tags::kTarget, "cont"));
  sync.add(loc_element(tags::kSource, "contacts"));
  Element& add = sync.add(tags::kAdd);
  add.add(tags::kCmdID, "3");
  add.add(tags::kMeta).add(tags::kMetType, "text/x-vcard");
  Element& item = add.add(tags::kItem);
  item.add(loc_element(tags::kSource, "L1"));
  item.add_opaque(tags::kData, make_contact("Once", "Only", "1"));
  body.add(std::move(sync));
  body.add(tags::kFinal);
  EXPECT_FALSE(c.send(msg));
  EXPECT_FALSE(c.last_answer());
  // The same message again gets the answer the server had made.
  reply = c.send(msg);
  ASSERT_TRUE(reply);
  std::vector<const Element*> adds = statuses_for(*reply, "Add");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]->text_at({tags::kData}), "201");
  EXPECT_TRUE(has_final(*reply));
  // Finish the session: statuses and Final.
  Element last = c.start_message(false);
  TestClient::body_of(last).add(tags::kFinal);
  reply = c.send(last);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(has_final(*reply));
  EXPECT_EQ(server_items("cont").size(), 1u);
}

TEST_F(FaultsTest, AnObjectCutOffByAnotherItemIsNeitherStoredNorRestarted) {
  TestClient c = client("dev-chunks", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(first_message(c));
  ASSERT_TRUE(reply);
  auto add = [](const char* cmd_id, const char* luid, std::string data, std::optional<size_t> size, bool more) {
    Element cmd(tags::kAdd);
    cmd.add(tags::kCmdID, cmd_id);
    Element& meta = cmd.add(tags::kMeta);
    meta.add(tags::kMetType, "text/x-vcard");
    if (size) meta.add(tags::kMetSize, std::to_string(*size));
    Element& item = cmd.add(tags::kItem);
    item.add(loc_element(tags::kSource, luid));
    item.add_opaque(tags::kData, std::move(data));
    if (more) item.add(tags::kMoreData);
    return cmd;
  };
  std::string whole = make_contact("Chunked", "Carl", "12345");
  Element msg = c.start_message(false);
  Element sync(tags::kSync);
  sync.add(tags::kCmdID, "1");
  sync.add(loc_element(tags::kTarget, "cont"));
  sync.add(loc_element(tags::kSource, "contacts"));
  sync.add(add("2", "L1", whole.substr(0, 20), whole.size(), true));    // starts an object
  sync.add(add("3", "L2", make_contact("Plain", "Pat", "1"), {}, false)); // cuts it off
  sync.add(add("4", "L1", whole.substr(20, 10), {}, true));              // a stray chunk
  sync.add(add("5", "L1", whole.substr(30), {}, false));                 // and the tail
  TestClient::body_of(msg).add(std::move(sync));
  TestClient::body_of(msg).add(tags::kFinal);
  reply = c.send(msg);
  ASSERT_TRUE(reply);
  std::vector<std::string> codes;
  for (const Element* st : statuses_for(*reply, "Add")) codes.emplace_back(st->text_at({tags::kData}));
  EXPECT_EQ(codes, (std::vector<std::string>{"213", "201", "424", "424"}));
  bool alert_223 = false;
  for (const Element* a : commands(*reply, tags::kAlert)) alert_223 = alert_223 || a->text_at({tags::kData}) == "223";
  EXPECT_TRUE(alert_223) << "the client hears that its object did not arrive whole";
  Element last = c.start_message(false);
  TestClient::body_of(last).add(tags::kFinal);
  ASSERT_TRUE(c.send(last));
  std::vector<ItemRecord> items = server_items("cont");
  ASSERT_EQ(items.size(), 1u) << "no truncated item";
  EXPECT_NE(items[0].data.find("Plain;Pat"), std::string::npos);
}

TEST_F(FaultsTest, LargeObjectsAndSmallMessagesOnRequest) {
  ASSERT_TRUE(set_faults("large=30000*1 maxmsg=1500"));
  TestClient c = client("dev-large");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  for (int i = 0; i < 10; ++i) cont.add(make_contact("Many", std::to_string(i), "0"));
  SyncResult r = c.sync({&cont});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(cont.received_adds, 1);
  bool large = false;
  for (const auto& [luid, data] : cont.items) large = large || data.size() >= 30000;
  EXPECT_TRUE(large);
  EXPECT_LE(c.largest_answer(), 1500u);
  EXPECT_LE(cont.largest_message, 1500) << "the client kept the limit the server announced";
  EXPECT_EQ(server_items("cont").size(), 11u);
}

}  // namespace
}  // namespace qm::service::test
