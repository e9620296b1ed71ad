// Credentials: basic, MD5 with the nonce kept per device, the product's own
// scheme with its item encryption, refusals and disabled accounts.

#include "fixture.h"
#include "service_crypto.h"

namespace qm::service::test {
namespace {

class AuthTest : public ServiceFixture {
 protected:
  // A first message: credentials (when asked) and one Alert.
  static Element first_message(TestClient& c, bool with_cred) {
    Element msg = c.start_message(with_cred);
    Element& body = TestClient::body_of(msg);
    Element alert(tags::kAlert);
    alert.add(tags::kCmdID, "1");
    alert.add(tags::kData, "201");
    Element& item = alert.add(tags::kItem);
    item.add(loc_element(tags::kTarget, "cont"));
    item.add(loc_element(tags::kSource, "contacts"));
    item.add(tags::kMeta).add(tags::kMetAnchor).add(tags::kMetNext, "1");
    body.add(std::move(alert));
    body.add(tags::kFinal);
    return msg;
  }

  static const Element* header_status_element(const Element& reply) {
    std::vector<const Element*> st = statuses_for(reply, "SyncHdr");
    return st.empty() ? nullptr : st[0];
  }

  static int alert_status(const Element& reply) {
    std::vector<const Element*> st = statuses_for(reply, "Alert");
    return st.empty() ? 0 : static_cast<int>(parse_decimal(st[0]->text_at({tags::kData})).value_or(0));
  }
};

TEST_F(AuthTest, BasicCredentialsAreAcceptedOrRefusedWithAChallenge) {
  struct Case {
    const char* user;
    const char* password;
    bool with_cred;
    int header;
    int alert;
  };
  const Case cases[] = {
      {kAccount, kPassword, true, 212, 200},
      {kAccount, "wrong", true, 401, 407},
      {"10009999", kPassword, true, 401, 407},
      {kAccount, kPassword, false, 407, 407},
  };
  int n = 0;
  for (const Case& c : cases) {
    TestClient tc(service_->port(), "dev-basic-" + std::to_string(n++), c.user, c.password, AuthScheme::kBasic);
    std::optional<Element> reply = tc.send(first_message(tc, c.with_cred));
    ASSERT_TRUE(reply);
    const Element* st = header_status_element(*reply);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->text_at({tags::kData}), std::to_string(c.header)) << c.password;
    EXPECT_EQ(alert_status(*reply), c.alert) << "commands wait for accepted credentials";
    EXPECT_TRUE(has_final(*reply));
    if (c.header != 212) {
      EXPECT_EQ(st->text_at({tags::kChal, tags::kMeta, tags::kMetType}), "syncml:auth-md5");
      EXPECT_EQ(st->text_at({tags::kChal, tags::kMeta, tags::kMetFormat}), "b64");
      EXPECT_EQ(base64_decode(st->text_at({tags::kChal, tags::kMeta, tags::kMetNextNonce})).size(), 16u);
    }
  }
}

TEST_F(AuthTest, Md5UsesTheNonceKeptForTheDevice) {
  TestClient c = client("dev-md5");
  // No nonce yet: the client's first try cannot be a digest.
  std::optional<Element> reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  int first = header_status(*reply);
  EXPECT_TRUE(first == 401 || first == 407) << first;
  c.take_nonce(*reply);
  ASSERT_FALSE(c.nonce().empty());

  // The digest over that nonce is accepted within the same session, and the
  // answer carries the nonce for the next session.
  reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 212);
  EXPECT_EQ(alert_status(*reply), 200);
  std::string old_nonce = c.nonce();
  c.take_nonce(*reply);
  EXPECT_NE(c.nonce(), old_nonce);

  // Next session: accepted at once with the kept nonce.
  c.new_session();
  reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 212);

  // A digest over a stale nonce is refused.
  c.new_session();
  c.set_nonce(old_nonce);
  reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 401);

  // A wrong password never gets in.
  TestClient wrong(service_->port(), "dev-md5", kAccount, "not-it", AuthScheme::kMd5);
  SyncResult r = wrong.sync({});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.header_status, 401);
}

TEST_F(AuthTest, ThePolicyDecidesWhichSchemesAreTaken) {
  struct Case {
    const char* policy;
    AuthScheme offered;
    int first;
    const char* challenge;
  };
  const Case cases[] = {
      {"md5", AuthScheme::kBasic, 407, "syncml:auth-md5"},
      {"basic", AuthScheme::kMd5, 407, "syncml:auth-basic"},
      {"basic", AuthScheme::kBasic, 212, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    start({"--auth", c.policy});
    TestClient tc = client("dev-policy-" + std::to_string(n++), c.offered);
    std::optional<Element> reply = tc.send(first_message(tc, true));
    ASSERT_TRUE(reply) << c.policy;
    EXPECT_EQ(header_status(*reply), c.first) << c.policy;
    EXPECT_EQ(header_status_element(*reply)->text_at({tags::kChal, tags::kMeta, tags::kMetType}), c.challenge)
        << c.policy;
  }
  // Under the MD5 policy a basic client that turns to MD5 gets in.
  start({"--auth", "md5"});
  TestClient md5 = client("dev-policy-md5");
  EXPECT_TRUE(md5.sync({}).ok);
}

TEST_F(AuthTest, DisabledAccountsAreRefusedWith402) {
  ASSERT_EQ(run_service_command(dir_.path(), {"account", "disable", kAccount}), 0);
  TestClient c = client("dev-disabled", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 402);
  EXPECT_FALSE(header_status_element(*reply)->has(tags::kChal));
  ASSERT_EQ(run_service_command(dir_.path(), {"account", "enable", kAccount}), 0);
  c.new_session();
  reply = c.send(first_message(c, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 212);
}

TEST_F(AuthTest, TheProductSchemeSignsInAndEncryptsItemsBothWays) {
  // A plain contact from another device waits on the server.
  TestClient plain = client("dev-plain");
  ClientDatabase other("contacts", "cont", "text/x-vcard");
  other.mode = 201;
  std::string waiting = make_contact("Plain", "Paula", "42");
  other.add(waiting);
  ASSERT_TRUE(plain.sync({&other}).ok);

  TestClient c = client("dev-qumo", AuthScheme::kQumo);
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  std::string secret = make_contact("Secret", "Sam", "7");
  cont.add(secret);
  SyncOptions opts;
  opts.encrypt_items = true;
  SyncResult r = c.sync({&cont}, opts);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.header_status, 212);
  ASSERT_EQ(c.item_key(), md5_raw(std::string(kPassword) + ":" + c.session_token()));
  // Stored in the clear.
  bool stored = false;
  for (const ItemRecord& item : server_items("cont")) stored = stored || item.data == secret;
  EXPECT_TRUE(stored);

  // The server's item reached the encrypting client encrypted, and decrypted
  // to the original.
  bool received = false;
  for (const auto& [luid, data] : cont.items) received = received || data == waiting;
  EXPECT_TRUE(received);
  EXPECT_EQ(cont.received_adds, 1);
  EXPECT_EQ(cont.received_encrypted, 1);
}

}  // namespace
}  // namespace qm::service::test
