// Single messages: a Status for every command naming it by MsgRef and
// CmdRef, NoResp, device information both ways, unsupported commands.

#include "fixture.h"

namespace qm::service::test {
namespace {

class ProtocolTest : public ServiceFixture {};

Element alert(const char* cmd_id, const char* code, const char* target, const char* source) {
  Element a(tags::kAlert);
  a.add(tags::kCmdID, cmd_id);
  a.add(tags::kData, code);
  Element& item = a.add(tags::kItem);
  item.add(loc_element(tags::kTarget, target));
  item.add(loc_element(tags::kSource, source));
  item.add(tags::kMeta).add(tags::kMetAnchor).add(tags::kMetNext, "next-1");
  return a;
}

const Element* status_for(const Element& reply, std::string_view cmd_ref) {
  const Element* body = reply.find(tags::kSyncBody);
  for (const Element& e : body->children) {
    if (e.tag == tags::kStatus && e.text_at({tags::kCmdRef}) == cmd_ref) return &e;
  }
  return nullptr;
}

TEST_F(ProtocolTest, EveryCommandGetsAStatusThatNamesIt) {
  TestClient c = client("dev-proto", AuthScheme::kBasic);
  Element msg = c.start_message(true);
  Element& body = TestClient::body_of(msg);
  Element put(tags::kPut);
  put.add(tags::kCmdID, "1");
  put.add(tags::kMeta).add(tags::kMetType, "application/vnd.syncml-devinf+wbxml");
  Element& put_item = put.add(tags::kItem);
  put_item.add(loc_element(tags::kSource, "./devinf11"));
  Element devinf(tags::kDevDevInf);
  devinf.add(tags::kDevVerDTD, "1.1");
  devinf.add(tags::kDevDevID, "dev-proto");
  put_item.add_opaque(tags::kData, encode_devinf(devinf));
  body.add(std::move(put));
  Element get(tags::kGet);
  get.add(tags::kCmdID, "2");
  get.add(tags::kMeta).add(tags::kMetType, "application/vnd.syncml-devinf+wbxml");
  get.add(tags::kItem).add(loc_element(tags::kTarget, "./devinf11"));
  body.add(std::move(get));
  body.add(alert("3", "201", "./cont", "contacts"));
  body.add(alert("4", "201", "nosuch", "notes"));
  Element exec(tags::kExec);
  exec.add(tags::kCmdID, "5");
  body.add(std::move(exec));
  Element quiet = alert("6", "201", "cal", "events");
  quiet.add(tags::kNoResp);
  body.add(std::move(quiet));
  body.add(tags::kFinal);

  std::optional<Element> reply = c.send(msg);
  ASSERT_TRUE(reply);
  const Element* hdr = reply->find(tags::kSyncHdr);
  EXPECT_EQ(hdr->text_at({tags::kMsgID}), "1");
  EXPECT_EQ(hdr->text_at({tags::kTarget, tags::kLocURI}), "dev-proto");
  EXPECT_NE(hdr->text_at({tags::kRespURI}).find("/sync?sid="), std::string_view::npos);

  struct Expected {
    const char* cmd_ref;
    const char* cmd;
    const char* code;
  };
  for (const Expected& e : {Expected{"0", "SyncHdr", "212"}, Expected{"1", "Put", "200"}, Expected{"2", "Get", "200"},
                            Expected{"3", "Alert", "200"}, Expected{"4", "Alert", "404"}, Expected{"5", "Exec", "406"}}) {
    const Element* st = status_for(*reply, e.cmd_ref);
    ASSERT_TRUE(st) << e.cmd_ref;
    EXPECT_EQ(st->text_at({tags::kMsgRef}), "1") << e.cmd_ref;
    EXPECT_EQ(st->text_at({tags::kCmd}), e.cmd) << e.cmd_ref;
    EXPECT_EQ(st->text_at({tags::kData}), e.code) << e.cmd_ref;
  }
  EXPECT_FALSE(status_for(*reply, "6")) << "NoResp: no status";
  EXPECT_EQ(status_for(*reply, "3")->text_at({tags::kItem, tags::kData, tags::kMetAnchor, tags::kMetNext}), "next-1");

  // The Results carry the service's device information.
  std::vector<const Element*> results = commands(*reply, tags::kResults);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->text_at({tags::kCmdRef}), "2");
  Element server;
  std::string error;
  ASSERT_TRUE(decode_devinf(results[0]->text_at({tags::kItem, tags::kData}), server, error)) << error;
  int stores = 0;
  for (const Element& e : server.children) stores += e.tag == tags::kDevDataStore;
  EXPECT_EQ(stores, 3);

  // Server Alerts for the two databases it took, the quiet one included,
  // and no Get: the device described itself.
  std::vector<const Element*> alerts = commands(*reply, tags::kAlert);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]->text_at({tags::kItem, tags::kTarget, tags::kLocURI}), "contacts");
  EXPECT_EQ(alerts[0]->text_at({tags::kItem, tags::kSource, tags::kLocURI}), "./cont");
  EXPECT_EQ(alerts[1]->text_at({tags::kItem, tags::kTarget, tags::kLocURI}), "events");
  EXPECT_TRUE(commands(*reply, tags::kGet).empty());
  EXPECT_TRUE(has_final(*reply));
}

TEST_F(ProtocolTest, TheServerAsksAnUnknownDeviceToDescribeItself) {
  TestClient c = client("dev-quiet");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.mode = 201;
  ASSERT_TRUE(c.sync({&cont}).ok);
  std::string error;
  std::unique_ptr<Store> store = Store::open(dir_.path(), error);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->has_device_info("dev-quiet")) << "the answer to the server's Get was kept";
  EXPECT_FALSE(store->has_device_info("dev-other"));
}

TEST_F(ProtocolTest, ASyncBeforeTheAlertsOrForAnotherDatabaseIsRefused) {
  TestClient c = client("dev-order", AuthScheme::kBasic);
  Element msg = c.start_message(true);
  Element& body = TestClient::body_of(msg);
  body.add(alert("1", "201", "cont", "contacts"));
  Element sync(tags::kSync);
  sync.add(tags::kCmdID, "2");
  sync.add(loc_element(tags::kTarget, "cont"));
  sync.add(loc_element(tags::kSource, "contacts"));
  Element& add = sync.add(tags::kAdd);
  add.add(tags::kCmdID, "3");
  add.add(tags::kItem).add(loc_element(tags::kSource, "x"));
  body.add(std::move(sync));
  body.add(tags::kFinal);
  std::optional<Element> reply = c.send(msg);
  ASSERT_TRUE(reply);
  EXPECT_EQ(status_for(*reply, "2")->text_at({tags::kData}), "400") << "the Sync came in the first package";
  EXPECT_EQ(status_for(*reply, "3")->text_at({tags::kData}), "400");

  Element next = c.start_message(false);
  Element other(tags::kSync);
  other.add(tags::kCmdID, "1");
  other.add(loc_element(tags::kTarget, "task"));
  other.add(loc_element(tags::kSource, "tasks"));
  TestClient::body_of(next).add(std::move(other));
  TestClient::body_of(next).add(tags::kFinal);
  reply = c.send(next);
  ASSERT_TRUE(reply);
  EXPECT_EQ(status_for(*reply, "1")->text_at({tags::kData}), "404") << "task was not alerted";
  EXPECT_TRUE(server_items("cont").empty());
}

}  // namespace
}  // namespace qm::service::test
