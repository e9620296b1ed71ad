// Edges of a session: an account disabled while its session runs, character
// references XML does not allow, and a package that ends inside a large
// object.

#include "fixture.h"

namespace qm::service::test {
namespace {

class SessionEdgesTest : public ServiceFixture {
 protected:
  // A Sync of the contacts with one Add; `chunk` makes it the first chunk
  // of a larger object.
  static Element add_message(TestClient& c, const std::string& data, bool chunk) {
    Element msg = c.start_message(false);
    Element& sync = TestClient::body_of(msg).add(tags::kSync);
    sync.add(tags::kCmdID, "1");
    sync.add(loc_element(tags::kTarget, "cont"));
    sync.add(loc_element(tags::kSource, "contacts"));
    Element& add = sync.add(tags::kAdd);
    add.add(tags::kCmdID, "2");
    Element& meta = add.add(tags::kMeta);
    meta.add(tags::kMetType, "text/x-vcard");
    if (chunk) meta.add(tags::kMetSize, std::to_string(data.size() * 3));
    Element& item = add.add(tags::kItem);
    item.add(loc_element(tags::kSource, "a1"));
    item.add(tags::kData, data);
    if (chunk) item.add(tags::kMoreData);
    TestClient::body_of(msg).add(tags::kFinal);
    return msg;
  }
};

TEST_F(SessionEdgesTest, AnAccountDisabledDuringItsSessionStoresNothing) {
  TestClient c = client("disabled-midway", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(c.slow_sync_message(true));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);
  ASSERT_EQ(run_service_command(dir_.path(), {"account", "disable", kAccount}), 0);
  reply = c.send(add_message(c, make_contact("Late", "Larry", "+1 555 0106"), false));
  ASSERT_TRUE(reply);
  EXPECT_EQ(header_status(*reply), 402);
  for (const Element* st : statuses_for(*reply, "Sync")) EXPECT_EQ(st->text_at({tags::kData}), "402");
  Element end = c.start_message(false);
  TestClient::body_of(end).add(tags::kFinal);
  c.send(end);
  EXPECT_TRUE(server_items("cont").empty());
  std::string sessions;
  ASSERT_EQ(run_service_command(dir_.path(), {"sessions", kAccount}, &sessions), 0);
  EXPECT_EQ(sessions, "");
}

TEST_F(SessionEdgesTest, CharacterReferencesXmlForbidsAreRefused) {
  struct Case {
    const char* reference;
    int status;
  };
  const Case cases[] = {{"&#0;", 400},      {"&#x1B;", 400}, {"&#xD800;", 400}, {"&#xFFFF;", 400},
                        {"&#x110000;", 400}, {"&#x41;", 200}, {"&#9;", 200},     {"&#x10FFFF;", 200}};
  for (const Case& c : cases) {
    std::string xml = std::string("<SyncML><SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto>") +
                      "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>http://x/sync</LocURI></Target>" +
                      "<Source><LocURI>dev" + c.reference + "</LocURI></Source></SyncHdr>" +
                      "<SyncBody><Final/></SyncBody></SyncML>";
    HttpClient http(service_->port());
    auto answer = http.post("/sync", "application/vnd.syncml+xml", xml);
    ASSERT_TRUE(answer) << c.reference;
    EXPECT_EQ(answer->status, c.status) << c.reference;
  }
}

TEST_F(SessionEdgesTest, APackageEndingInsideALargeObjectGetsAlert223) {
  TestClient c = client("chunked-end", AuthScheme::kBasic);
  std::optional<Element> reply = c.send(c.slow_sync_message(true));
  ASSERT_TRUE(reply);
  ASSERT_EQ(header_status(*reply), 212);
  reply = c.send(add_message(c, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Chunk", true));
  ASSERT_TRUE(reply);
  std::vector<const Element*> alerts = commands(*reply, tags::kAlert);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->text_at({tags::kData}), "223");
  EXPECT_EQ(alerts[0]->text_at({tags::kItem, tags::kTarget, tags::kLocURI}), "contacts");
  EXPECT_TRUE(has_final(*reply));
}

}  // namespace
}  // namespace qm::service::test
