// A run with the socket session's own status handle: its steps arrive as
// WM_WSYNC_EVENT messages on the run driver's thread, in order, and the
// device-full event only once.

#include <gtest/gtest.h>

#include <vector>

#include "scripted_server.h"
#include "win32/thread.h"
#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"
#include "wsync_session_status.h"

namespace {

using namespace qm::test;

std::vector<WPARAM> posted_events() {
  std::vector<WPARAM> events;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_WSYNC_EVENT) events.push_back(msg.wParam);
  }
  return events;
}

TEST(RunEvents, StepsArePostedToTheDriversThreadInOrder) {
  posted_events();  // nothing left from earlier tests
  wSync_session_status events(nullptr, GetCurrentThreadId());
  scripted_run run;
  run.account.status_handle = &events;
  run.store(1, 200, "cont").items = {{"a", "1", 1}, {"b", "2", 2}};
  ASSERT_TRUE(run.configure());
  run.begin();
  const sml_message sent = run.reply(run.welcome().resp_uri(kServerUrl));
  run.reply(server_message(2)
                .header_status(200)
                .status("Add", cmd_id_of(sent, "a"), 420, "a")
                .status("Add", cmd_id_of(sent, "b"), 420, "b")
                .sync("contacts", "cont", 1)
                .add(server_item("s1", "", "x"))
                .end_sync()
                .final());
  EXPECT_FALSE(run.respond(server_message(3).header_status(200).final()));
  run.end();

  EXPECT_EQ(posted_events(),
            (std::vector<WPARAM>{WSYNC_SLOW_SYNC, WSYNC_INIT, WSYNC_URL_REDIR, WSYNC_CREDED,
                                 WSYNC_DB_ACCEPTED, WSYNC_SEND, WSYNC_RECV, WSYNC_DEVICE_FULL,
                                 WSYNC_SERVER_COUNTS, WSYNC_SERVER_COUNTS, WSYNC_LOCAL_COUNTS}));
  EXPECT_EQ(wsync_server_counts().adds.load(), 2);
  EXPECT_EQ(wsync_server_counts().total.load(), 2);
  EXPECT_EQ(wsync_local_counts().adds.load(), 1);
}

}  // namespace
