// Sessions cut off at every message boundary leave the store consistent: the
// next sync brings client and server to the same items, without duplicates
// and without losing any.

#include <set>

#include "fixture.h"
#include "item_match.h"

namespace qm::service::test {
namespace {

class CutOffTest : public ServiceFixture {};

std::multiset<std::string> normalised(const std::map<std::string, std::string>& items) {
  std::multiset<std::string> out;
  for (const auto& [luid, data] : items) out.insert(normalise_item(data));
  return out;
}

std::multiset<std::string> normalised(const std::vector<ItemRecord>& items) {
  std::multiset<std::string> out;
  for (const ItemRecord& item : items) out.insert(normalise_item(item.data));
  return out;
}

std::string luid_of(const ClientDatabase& db, std::string_view text) {
  for (const auto& [luid, data] : db.items) {
    if (data.find(text) != std::string::npos) return luid;
  }
  return {};
}

bool distinct(const std::multiset<std::string>& items) {
  return std::set<std::string>(items.begin(), items.end()).size() == items.size();
}

TEST_F(CutOffTest, EveryMessageBoundaryLeavesAConsistentStore) {
  SyncOptions small;
  small.max_msg_size = 1400;  // several messages per package
  int runs = 0;
  for (const char* kind : {"drop", "drop-reply"}) {
    for (int cut = 1;; ++cut) {
      // A fresh account per cut: two devices in step, then changes on both sides.
      std::string number = std::to_string(30000000 + runs++);
      ASSERT_EQ(run_service_command(dir_.path(), {"account", "create", number, "secret-pw"}), 0);
      TestClient a(service_->port(), "dev-a", number, "secret-pw"), b(service_->port(), "dev-b", number, "secret-pw");
      ClientDatabase ca("contacts", "cont", "text/x-vcard"), cb("contacts", "cont", "text/x-vcard");
      ca.mode = cb.mode = 201;
      for (int i = 0; i < 8; ++i) ca.add(make_contact("Base" + std::to_string(i), "X", std::to_string(i)));
      ASSERT_TRUE(a.sync({&ca}, small).ok);
      ASSERT_TRUE(b.sync({&cb}, small).ok);
      ca.mode = cb.mode = 200;
      cb.add(make_contact("FromB", "New", "1"));
      for (int i = 0; i < 8; ++i) cb.add(make_contact("MoreFromB" + std::to_string(i), "New", "5"));
      cb.replace(luid_of(cb, "Base1;"), make_contact("Changed", "ByB", "2"));
      ASSERT_TRUE(b.sync({&cb}, small).ok);
      for (int i = 0; i < 10; ++i) ca.add(make_contact("FromA" + std::to_string(i), "New", "3"));
      ca.replace(luid_of(ca, "Base4;"), make_contact("Changed", "ByA", "4"));
      ca.remove(luid_of(ca, "Base6;"));

      ASSERT_TRUE(set_faults(std::string(kind) + "@" + std::to_string(cut) + "*1"));
      SyncResult cut_run = a.sync({&ca}, small);
      ASSERT_TRUE(set_faults(""));
      if (cut_run.ok) break;  // past the last message: every boundary was tried
      ASSERT_LT(cut, 40) << "the session never ends";

      // The next sync of the device (slow, as after any interrupted run)
      // brings both sides together again.
      SyncResult again = a.sync({&ca}, small);
      ASSERT_TRUE(again.ok) << kind << "@" << cut << ": " << again.error;
      std::multiset<std::string> server;
      {
        std::string error;
        std::unique_ptr<Store> store = Store::open(dir_.path(), error);
        ASSERT_TRUE(store) << error;
        int64_t account = store->find_account(number)->id;
        server = normalised(store->items(store->find_database(account, "cont")->id));
      }
      EXPECT_EQ(normalised(ca.items), server) << kind << "@" << cut;
      EXPECT_TRUE(distinct(server)) << kind << "@" << cut << ": duplicates";
      for (const char* name : {"FromB", "ByB", "MoreFromB7", "FromA0", "FromA9", "ByA"}) {
        bool found = false;
        for (const std::string& item : server) found = found || item.find(name) != std::string::npos;
        EXPECT_TRUE(found) << kind << "@" << cut << ": " << name << " lost";
      }
      ASSERT_TRUE(b.sync({&cb}, small).ok);
      EXPECT_EQ(normalised(cb.items), server) << kind << "@" << cut;
    }
  }
  EXPECT_GE(runs, 10) << "the sessions had several messages to cut";
}

}  // namespace
}  // namespace qm::service::test
