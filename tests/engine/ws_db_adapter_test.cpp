#include "ws_db_adapter.h"

#include <gtest/gtest.h>

namespace {

TEST(WsDbAdapterTest, StartsWithZeroCountersAndUnknownExpectedCount) {
  ws_db_adapter adapter;
  EXPECT_EQ(adapter.adds_confirmed, 0);
  EXPECT_EQ(adapter.server_received, 0);
  EXPECT_EQ(adapter.server_expected, -1);
}

TEST(WsDbAdapterTest, InitZeroesTenCountersAndSetsTheLastToMinusOne) {
  ws_db_adapter adapter;
  std::int32_t* counters[] = {&adapter.adds_confirmed,          &adapter.replaces_confirmed,
                              &adapter.deletes_confirmed,       &adapter.client_failed,
                              &adapter.client_answered,         &adapter.server_adds_applied,
                              &adapter.server_replaces_applied, &adapter.server_deletes_applied,
                              &adapter.server_failed,           &adapter.server_received,
                              &adapter.server_expected};
  for (std::int32_t* counter : counters) *counter = 9;
  EXPECT_EQ(adapter.init(), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(*counters[i], 0) << i;
  EXPECT_EQ(adapter.server_expected, -1);
}

TEST(WsDbAdapterTest, BaseOperationsRefuseWithStatus500) {
  ws_db_adapter adapter;
  ws_db_adapter& base = adapter;
  using operation = int (*)(ws_db_adapter&, ws_db_item*);
  const operation operations[] = {
      [](ws_db_adapter& a, ws_db_item* i) { return a.next_item(i, true); },
      [](ws_db_adapter& a, ws_db_item* i) { return a.add_item(i); },
      [](ws_db_adapter& a, ws_db_item* i) { return a.replace_item(i); },
      [](ws_db_adapter& a, ws_db_item* i) { return a.delete_item(i); },
      [](ws_db_adapter& a, ws_db_item* i) { return a.next_item_again(i, false); },
  };
  for (operation op : operations) {
    ws_db_item item;
    EXPECT_EQ(op(base, &item), WS_DB_REFUSED);
    EXPECT_EQ(item.status, 500);
    EXPECT_EQ(item.data, nullptr);
    EXPECT_EQ(item.owned, 0);
  }
  int count = 7;
  EXPECT_EQ(base.item_count(&count), 2);
  EXPECT_EQ(count, 0);
}

TEST(WsDbAdapterTest, NextItemAgainCallsTheStoresNextItem) {
  class store : public ws_db_adapter {
   public:
    int next_item(ws_db_item* item, bool first) override {
      item->stamp = first ? 11 : 22;
      ++calls;
      return WS_DB_NO_MORE_ITEMS;
    }
    int calls = 0;
  } adapter;
  ws_db_adapter& base = adapter;
  ws_db_item item;
  EXPECT_EQ(base.next_item_again(&item, true), WS_DB_NO_MORE_ITEMS);
  EXPECT_EQ(item.stamp, 11u);
  EXPECT_EQ(base.next_item_again(&item, false), WS_DB_NO_MORE_ITEMS);
  EXPECT_EQ(item.stamp, 22u);
  EXPECT_EQ(adapter.calls, 2);
}

TEST(WsDbItemTest, AllFieldsStartZero) {
  const ws_db_item item;
  EXPECT_EQ(item.data, nullptr);
  EXPECT_EQ(item.data_length, 0u);
  EXPECT_EQ(item.luid, nullptr);
  EXPECT_EQ(item.luid_length, 0u);
  EXPECT_EQ(item.stamp, 0u);
  EXPECT_EQ(item.status, 0);
  EXPECT_EQ(item.owned, 0);
}

}  // namespace
