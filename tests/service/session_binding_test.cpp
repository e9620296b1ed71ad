// A session belongs to what logged it in: it is found by the id the server
// gave it only, answers only its own device and account, and sessions that
// never logged in can neither take it over nor push it out.

#include "fixture.h"

namespace qm::service::test {
namespace {

class SessionBindingTest : public ServiceFixture {
 protected:
  static constexpr const char* kOther = "10000002";
  static constexpr const char* kOtherPassword = "secret2";

  void SetUp() override {
    ServiceFixture::SetUp();
    ASSERT_EQ(run_service_command(dir_.path(), {"account", "create", kOther, kOtherPassword}), 0);
  }

  // A message carrying one Add of `card` to the contacts, with Final.
  static Element add_message(TestClient& c, bool with_cred, const std::string& card, const std::string& luid) {
    Element msg = c.start_message(with_cred);
    Element& body = TestClient::body_of(msg);
    Element& sync = body.add(tags::kSync);
    sync.add(tags::kCmdID, "0");
    sync.add(loc_element(tags::kTarget, "cont"));
    sync.add(loc_element(tags::kSource, "contacts"));
    Element& add = sync.add(tags::kAdd);
    add.add(tags::kCmdID, "0");
    add.add(tags::kMeta).add(tags::kMetType, "text/x-vcard");
    Element& item = add.add(tags::kItem);
    item.add(loc_element(tags::kSource, luid));
    item.add(tags::kData, card);
    body.add(tags::kFinal);
    return msg;
  }

  // The rest of a slow sync whose first message was answered: the client's
  // item, then the end of the session.
  void finish_victim(TestClient& victim, const std::string& card) {
    std::optional<Element> reply = victim.send(add_message(victim, false, card, "v1"));
    ASSERT_TRUE(reply) << (victim.last_answer() ? victim.last_answer()->body : "no answer");
    ASSERT_EQ(header_status(*reply), 200);
    Element end = victim.start_message(false);
    TestClient::body_of(end).add(tags::kFinal);
    reply = victim.send(end);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(has_final(*reply));
  }

  int session_count() {
    HttpClient http(service_->port());
    auto answer = http.get("/control/status");
    return answer ? std::stoi(answer->body.substr(answer->body.find(' ') + 1)) : -1;
  }
};

TEST_F(SessionBindingTest, AMessageWithoutSessionIdNeverJoinsAnotherSession) {
  TestClient victim = client("victim-phone", AuthScheme::kBasic);
  std::optional<Element> reply = victim.send(victim.slow_sync_message(true));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);

  // The attacker knows the device id, the client's session id ("1") and the
  // next message number, but not the session's address or a password.
  TestClient attacker(service_->port(), "victim-phone", "", "", AuthScheme::kBasic);
  attacker.start_message(false);  // its next message is number 2, as the victim's is
  reply = attacker.send(add_message(attacker, false, make_contact("Mallory", "Eve", "+1 555 0666"), "m1"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 407);
  EXPECT_NE(attacker.session_token(), victim.session_token());
  EXPECT_TRUE(commands(*reply, tags::kSync).empty());
  for (const Element* st : statuses_for(*reply, "Add")) EXPECT_EQ(st->text_at({tags::kData}), "407");

  finish_victim(victim, make_contact("Victim", "Vera", "+1 555 0100"));
  std::vector<ItemRecord> items = server_items("cont");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].data.find("Victim"), std::string::npos);
}

TEST_F(SessionBindingTest, ASessionAddressAnswersOnlyItsOwnDeviceAndAccount) {
  TestClient victim = client("victim-laptop", AuthScheme::kBasic);
  std::optional<Element> reply = victim.send(victim.slow_sync_message(true));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);
  ASSERT_FALSE(victim.session_token().empty());

  struct Case {
    const char* device;
    bool with_cred;
  };
  // Valid credentials of another account, from the victim's device id or
  // its own; another device without credentials.
  const Case cases[] = {{"victim-laptop", true}, {"other-laptop", true}, {"other-laptop", false}};
  for (const Case& c : cases) {
    TestClient other(service_->port(), c.device, kOther, kOtherPassword, AuthScheme::kBasic);
    other.start_message(false);
    std::string bytes = encode_message(
        add_message(other, c.with_cred, make_contact("Intruder", "Ivan", "+1 555 0777"), "i1"), WireFormat::kWbxml);
    HttpClient http(service_->port());
    auto answer = http.post(victim.path(), "application/vnd.syncml+wbxml", bytes);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403) << c.device << " " << c.with_cred;
    EXPECT_EQ(answer->body.find("Intruder"), std::string::npos);
  }

  finish_victim(victim, make_contact("Victim", "Vera", "+1 555 0100"));
  std::vector<ItemRecord> items = server_items("cont");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].data.find("Victim"), std::string::npos);
}

TEST_F(SessionBindingTest, SessionsWithoutLoginCannotPushOutOneThatLoggedIn) {
  TestClient victim = client("victim-tablet", AuthScheme::kBasic);
  std::optional<Element> reply = victim.send(victim.slow_sync_message(true));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);

  HttpClient http(service_->port());
  for (int i = 0; i < 1000; ++i) {
    TestClient flood(service_->port(), "flood-" + std::to_string(i), "", "", AuthScheme::kBasic);
    auto answer = http.post("/sync", "application/vnd.syncml+wbxml",
                            encode_message(flood.slow_sync_message(false), WireFormat::kWbxml));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
  }
  // The sessions without a login stay within their own cap.
  EXPECT_LE(session_count(), 201);

  finish_victim(victim, make_contact("Victim", "Vera", "+1 555 0100"));
  EXPECT_EQ(server_items("cont").size(), 1u);
}

TEST_F(SessionBindingTest, OverLongHeaderFieldsAreRefused) {
  struct Case {
    std::string device;
    bool refused;
  };
  const Case cases[] = {{std::string(256, 'd'), false}, {std::string(257, 'd'), true}, {std::string(1 << 20, 'd'), true}};
  for (const Case& c : cases) {
    TestClient tc(service_->port(), c.device, kAccount, kPassword, AuthScheme::kBasic);
    HttpClient http(service_->port());
    auto answer = http.post("/sync", "application/vnd.syncml+wbxml",
                            encode_message(tc.slow_sync_message(true), WireFormat::kWbxml));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.refused ? 400 : 200) << c.device.size();
  }
}

}  // namespace
}  // namespace qm::service::test
