// A device that slow-syncs after a lost session sends its items under the
// ids the service still maps for it: each is paired with its own server
// item before any matching by content, so an edit stays one item, and an
// item the server changed meanwhile keeps both versions.

#include "fixture.h"
#include "item_match.h"

namespace qm::service::test {
namespace {

class SlowSyncPairingTest : public ServiceFixture {
 protected:
  // The server id of the item whose text holds `part`; 0 when none or
  // several do.
  int64_t server_id_of(const std::string& part) {
    int64_t found = 0;
    for (const ItemRecord& item : server_items("cont")) {
      if (item.data.find(part) == std::string::npos) continue;
      if (found != 0) return 0;
      found = item.id;
    }
    return found;
  }
  std::multiset<std::string> server_texts() {
    std::multiset<std::string> out;
    for (const ItemRecord& item : server_items("cont")) out.insert(normalise_item(item.data));
    return out;
  }
  static std::multiset<std::string> texts(const ClientDatabase& db) {
    std::multiset<std::string> out;
    for (const auto& [luid, data] : db.items) out.insert(normalise_item(data));
    return out;
  }
  static std::string luid_of(const ClientDatabase& db, const std::string& part) {
    for (const auto& [luid, data] : db.items) {
      if (data.find(part) != std::string::npos) return luid;
    }
    return {};
  }
};

TEST_F(SlowSyncPairingTest, TheDevicesIdsPairItsItemsBeforeTheirContent) {
  TestClient a = client("dev-a"), b = client("dev-b");
  ClientDatabase ca("contacts", "cont", "text/x-vcard"), cb("contacts", "cont", "text/x-vcard");
  ca.mode = cb.mode = 201;
  ca.add(make_contact("Ash", "Ann", "111"));
  ca.add(make_contact("Birch", "Bob", "222"));
  ca.add(make_contact("Cedar", "Cid", "333"));
  ca.add(make_contact("Dogwood", "Dan", "444"));
  ASSERT_TRUE(a.sync({&ca}).ok);
  ASSERT_TRUE(b.sync({&cb}).ok);
  const int64_t ann = server_id_of("Ash;Ann"), cid = server_id_of("Cedar;Cid");
  const int64_t dan = server_id_of("Dogwood;Dan");
  ASSERT_NE(ann, 0);
  ASSERT_NE(cid, 0);

  // Another device changes Cid; then device a loses its state after its own
  // edits to Ann and Cid and the deletion of Bob, and slow-syncs.
  cb.mode = 200;
  cb.replace(luid_of(cb, "Cedar;Cid"), make_contact("Cedar", "Cid", "999"));
  ASSERT_TRUE(b.sync({&cb}).ok);
  ca.replace(luid_of(ca, "Ash;Ann"), make_contact("Ash", "Ann", "112"));
  ca.replace(luid_of(ca, "Cedar;Cid"), make_contact("Cedar", "Cid", "334"));
  ca.remove(luid_of(ca, "Birch;Bob"));
  const std::string ann_luid = luid_of(ca, "Ash;Ann"), cid_luid = luid_of(ca, "Cedar;Cid");
  const std::string dan_luid = luid_of(ca, "Dogwood;Dan");
  ca.mode = 201;
  SyncResult r = a.sync({&ca});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ca.server_mode, 201);

  // Ann: unchanged on the server, so the device's edit replaced it.
  EXPECT_EQ(server_id_of("Ash;Ann"), ann);
  EXPECT_EQ(server_id_of("TEL;CELL:112"), ann);
  EXPECT_EQ(ca.statuses[ann_luid], 201);
  // Dan: the same as on the server, paired without a write.
  EXPECT_EQ(ca.statuses[dan_luid], 200);
  EXPECT_EQ(server_id_of("Dogwood;Dan"), dan);
  // Cid: changed on both sides; the device's version takes the item and the
  // server's is kept as a new one, which the device receives.
  EXPECT_EQ(ca.statuses[cid_luid], 208);
  // Bob: a slow sync cannot tell a deletion from a loss, so he comes back.
  EXPECT_EQ(ca.received_adds, 2);
  const std::multiset<std::string> expected{
      normalise_item(make_contact("Ash", "Ann", "112")),
      normalise_item(make_contact("Birch", "Bob", "222")),
      normalise_item(make_contact("Cedar", "Cid", "334")),
      normalise_item(make_contact("Cedar", "Cid", "999")),
      normalise_item(make_contact("Dogwood", "Dan", "444"))};
  EXPECT_EQ(server_texts(), expected);
  EXPECT_EQ(texts(ca), expected);

  // The pairing became the device's map: a two-way run right after finds
  // nothing to do, and the other device catches up without duplicates.
  ca.mode = 200;
  ASSERT_TRUE(a.sync({&ca}).ok);
  EXPECT_EQ(ca.server_mode, 200);
  EXPECT_EQ(ca.received_adds + ca.received_replaces + ca.received_deletes, 0);
  ASSERT_TRUE(b.sync({&cb}).ok);
  EXPECT_EQ(texts(cb), expected);
}

TEST_F(SlowSyncPairingTest, IdsTheOldMapDoesNotListFallBackToContent) {
  TestClient a = client("dev-a");
  ClientDatabase ca("contacts", "cont", "text/x-vcard");
  ca.mode = 201;
  ca.add(make_contact("Ash", "Ann", "111"));
  ca.add(make_contact("Birch", "Bob", "222"));
  ASSERT_TRUE(a.sync({&ca}).ok);

  // A fresh profile of the same device: Ann under an id the old map does
  // not list (matched by content), Bob under his old one (paired).
  ClientDatabase fresh("contacts", "cont", "text/x-vcard");
  fresh.mode = 201;
  fresh.items["new-1"] = make_contact("Ash", "Ann", "111");
  fresh.items[luid_of(ca, "Birch;Bob")] = make_contact("Birch", "Bob", "222");
  TestClient again = client("dev-a");
  ASSERT_TRUE(again.sync({&fresh}).ok);
  EXPECT_EQ(fresh.statuses["new-1"], 200);
  EXPECT_EQ(fresh.statuses[luid_of(ca, "Birch;Bob")], 200);
  EXPECT_EQ(fresh.received_adds, 0);
  EXPECT_EQ(server_items("cont").size(), 2u);
}

}  // namespace
}  // namespace qm::service::test
