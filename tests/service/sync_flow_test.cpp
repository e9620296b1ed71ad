// Whole sync runs of our test client against the service: the sync types,
// changes in both directions, slow-sync matching and the conflict rule.

#include <algorithm>

#include "fixture.h"
#include "item_match.h"

namespace qm::service::test {
namespace {

class SyncFlowTest : public ServiceFixture {};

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

TEST_F(SyncFlowTest, SlowSyncThenTwoWayCarriesChangesBothWays) {
  TestClient a = client("dev-a");
  ClientDatabase cont("contacts", "cont", "text/x-vcard");
  cont.add(make_contact("Doe", "John", "111"));
  cont.add(make_contact("Roe", "Jane", "222"));
  cont.mode = 201;
  SyncResult r = a.sync({&cont});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(cont.alert_status, 200);
  EXPECT_EQ(cont.server_mode, 201);
  EXPECT_EQ(server_items("cont").size(), 2u);

  // A second device gets both in its own slow sync.
  TestClient b = client("dev-b");
  ClientDatabase cont_b("contacts", "cont", "text/x-vcard");
  cont_b.mode = 201;
  ASSERT_TRUE(b.sync({&cont_b}).ok);
  EXPECT_EQ(cont_b.received_adds, 2);
  EXPECT_EQ(normalised(cont_b.items), normalised(cont.items));

  // Changes on both devices meet in two-way syncs.
  cont.mode = cont_b.mode = 200;
  std::string luid = cont.items.begin()->first;
  cont.replace(luid, make_contact("Doe", "John", "999"));
  std::string added = cont.add(make_contact("Poe", "Edgar", "333"));
  ASSERT_TRUE(a.sync({&cont}).ok);
  EXPECT_EQ(cont.server_mode, 200);
  EXPECT_EQ(cont.statuses[luid], 200);
  EXPECT_EQ(cont.statuses[added], 201);
  cont_b.remove(std::find_if(cont_b.items.begin(), cont_b.items.end(), [](const auto& p) {
                  return p.second.find("Roe") != std::string::npos;
                })->first);
  ASSERT_TRUE(b.sync({&cont_b}).ok);
  EXPECT_EQ(cont_b.number_of_changes, 2);
  EXPECT_EQ(cont_b.received_adds, 1);
  EXPECT_EQ(cont_b.received_replaces, 1);
  ASSERT_TRUE(a.sync({&cont}).ok);
  EXPECT_EQ(cont.received_deletes, 1);
  EXPECT_EQ(normalised(cont.items), normalised(cont_b.items));
  EXPECT_EQ(normalised(server_items("cont")), normalised(cont.items));
  EXPECT_EQ(cont.items.size(), 2u);
}

}  // namespace
}  // namespace qm::service::test
