#include "wsync_status_handle.h"

#include <gtest/gtest.h>

#include "wsync_counters.h"

namespace {

TEST(WsyncStatusHandleTest, BaseServerDbChangePrintsTheAnswer) {
  wsync_status_handle handle;
  const char id[] = {'4', '2', 'x', 'y'};  // not terminated; only two bytes are the id
  testing::internal::CaptureStdout();
  handle.server_db_change(1, 2, id, 2, 200);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "on server_db_change:\ndb type: 1\ncmd type: 2\ndata id: 42\nstatus: 200\n\n");
}

TEST(WsyncStatusHandleTest, EveryOtherBaseSlotDoesNothingVisible) {
  wsync_status_handle handle;
  wsync_status_handle& base = handle;
  testing::internal::CaptureStdout();
  base.init_sent();
  base.slow_sync(1);
  base.url_redirected();
  base.auth_refused();
  base.auth_accepted();
  base.send_begin();
  base.send_end();
  base.refresh_required(2);
  base.db_accepted(2);
  base.db_refused(64);
  base.large_object_failed();
  base.next_item_failed(1);
  base.adapter_failed(1);
  base.local_db_change(1, 1, "a", 1, 201);
  base.decode_failed();
  base.reserved_17();
  base.reserved_18();
  base.unknown_database();
  base.device_full(1);
  base.server_db_change(1, 3, nullptr, 0, 211);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "on server_db_change:\ndb type: 1\ncmd type: 3\ndata id: \nstatus: 211\n\n");
}

TEST(WsyncCounterBlockTest, CountsByKindAndInTotal) {
  wsync_zero_counter_blocks();
  wsync_counter_block& local = wsync_local_counts();
  local.count(WSYNC_KIND_ADD);
  local.count(WSYNC_KIND_ADD);
  local.count(WSYNC_KIND_REPLACE);
  local.count(WSYNC_KIND_DELETE);
  local.count(0);
  local.count(4);
  EXPECT_EQ(local.adds.load(), 2);
  EXPECT_EQ(local.replaces.load(), 1);
  EXPECT_EQ(local.deletes.load(), 1);
  EXPECT_EQ(local.total.load(), 6);
  EXPECT_EQ(local.spare.load(), 0);
  EXPECT_EQ(wsync_server_counts().total.load(), 0);
  EXPECT_NE(&wsync_local_counts(), &wsync_server_counts());
  wsync_zero_counter_blocks();
  EXPECT_EQ(local.adds.load(), 0);
  EXPECT_EQ(local.total.load(), 0);
}

}  // namespace
