#include "wsync_session_status.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win32/thread.h"
#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"

namespace {

struct posted {
  HWND window;
  UINT message;
  WPARAM event;
  LPARAM parameter;
  bool operator==(const posted&) const = default;
};

std::vector<posted>* received = nullptr;

LRESULT record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WSYNC_EVENT && received != nullptr)
    received->push_back({window, message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// The run driver's side: a hidden window on this thread that records the
// events it is sent, and the thread's own queue.
class SessionStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    received = &events_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = record;
    wc.lpszClassName = u"OtherDatManageWindowClass";
    ASSERT_NE(RegisterClassW(&wc), 0);
    window_ = CreateWindowExW(0, u"OtherDatManageWindowClass", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    UnregisterClassW(u"OtherDatManageWindowClass", nullptr);
    received = nullptr;
  }
  // Handles every queued message; thread messages are recorded as they are.
  void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == nullptr) {
        events_.push_back({nullptr, msg.message, msg.wParam, msg.lParam});
      } else {
        DispatchMessageW(&msg);
      }
    }
  }

  HWND window_ = nullptr;
  std::vector<posted> events_;
};

LPARAM block(wsync_counter_block& counters) { return reinterpret_cast<LPARAM>(&counters); }

TEST_F(SessionStatusTest, EachOverridePostsItsEventToTheWindow) {
  wSync_session_status status(window_, 0);
  status.init_sent();
  status.slow_sync(2);
  status.url_redirected();
  status.auth_accepted();
  status.send_begin();
  status.send_end();
  status.refresh_required(64);
  status.db_accepted(1);
  status.local_db_change(1, WSYNC_KIND_ADD, "7", 1, 201);
  status.server_db_change(2, WSYNC_KIND_REPLACE, "8", 1, 200);
  status.device_full(1);
  pump();
  const std::vector<posted> expected = {
      {window_, 0x600, 0xFF73, 0},
      {window_, 0x600, 0xFF81, 2},
      {window_, 0x600, 0xFF74, 0},
      {window_, 0x600, 0xFF75, 0},
      {window_, 0x600, 0xFF76, 0},
      {window_, 0x600, 0xFF77, 0},
      {window_, 0x600, 0xFF82, 64},
      {window_, 0x600, 0xFF83, 1},
      {window_, 0x600, 0xFF91, block(wsync_local_counts())},
      {window_, 0x600, 0xFF92, block(wsync_server_counts())},
      {window_, 0x600, 0xFF84, 1},
  };
  EXPECT_EQ(events_, expected);
}

TEST_F(SessionStatusTest, SlotsWithoutAnEventPostNothing) {
  wSync_session_status status(window_, 0);
  wsync_status_handle& handle = status;
  testing::internal::CaptureStdout();
  handle.auth_refused();
  handle.db_refused(1);
  handle.large_object_failed();
  handle.next_item_failed(1);
  handle.adapter_failed(1);
  handle.decode_failed();
  handle.reserved_17();
  handle.reserved_18();
  handle.unknown_database();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  pump();
  EXPECT_TRUE(events_.empty());
}

TEST_F(SessionStatusTest, WithoutAWindowEventsGoToTheThread) {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue exists
  wSync_session_status status(nullptr, GetCurrentThreadId());
  status.send_begin();
  status.db_accepted(64);
  pump();
  const std::vector<posted> expected = {{nullptr, 0x600, 0xFF76, 0}, {nullptr, 0x600, 0xFF83, 64}};
  EXPECT_EQ(events_, expected);
}

TEST_F(SessionStatusTest, EventsFromTheWorkerThreadArriveOnTheWindowsThread) {
  std::thread worker([this] {
    wSync_session_status status(window_, 0);
    status.init_sent();
    status.local_db_change(2, WSYNC_KIND_DELETE, nullptr, 0, 200);
  });
  worker.join();
  MSG msg;
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    DispatchMessageW(&msg);
  }
  const std::vector<posted> expected = {{window_, 0x600, 0xFF73, 0},
                                        {window_, 0x600, 0xFF91, block(wsync_local_counts())}};
  EXPECT_EQ(events_, expected);
  EXPECT_EQ(wsync_local_counts().deletes.load(), 1);
}

TEST_F(SessionStatusTest, CounterBlocksCountKindsAndAreZeroedAtConstructionAndInit) {
  wsync_local_counts().count(WSYNC_KIND_ADD);
  wsync_server_counts().count(WSYNC_KIND_ADD);
  wSync_session_status status(window_, 0);
  EXPECT_EQ(wsync_local_counts().total.load(), 0);
  EXPECT_EQ(wsync_server_counts().total.load(), 0);

  status.local_db_change(1, WSYNC_KIND_ADD, "a", 1, 201);
  status.local_db_change(1, WSYNC_KIND_REPLACE, "b", 1, 200);
  status.local_db_change(1, 9, "c", 1, 200);
  status.server_db_change(1, WSYNC_KIND_DELETE, "d", 1, 200);
  status.server_db_change(1, WSYNC_KIND_DELETE, "e", 1, 200);
  const wsync_counter_block& local = wsync_local_counts();
  const wsync_counter_block& server = wsync_server_counts();
  EXPECT_EQ(local.adds.load(), 1);
  EXPECT_EQ(local.replaces.load(), 1);
  EXPECT_EQ(local.deletes.load(), 0);
  EXPECT_EQ(local.total.load(), 3);
  EXPECT_EQ(server.deletes.load(), 2);
  EXPECT_EQ(server.total.load(), 2);

  status.init_sent();
  EXPECT_EQ(local.total.load(), 0);
  EXPECT_EQ(server.total.load(), 0);
  pump();
  EXPECT_EQ(events_.size(), 6u);
}

TEST_F(SessionStatusTest, DeviceFullIsPostedOncePerSession) {
  {
    wSync_session_status status(window_, 0);
    status.device_full(1);
    status.device_full(1);
    status.device_full(2);
  }
  wSync_session_status next(window_, 0);
  next.device_full(64);
  pump();
  const std::vector<posted> expected = {{window_, 0x600, 0xFF84, 1}, {window_, 0x600, 0xFF84, 64}};
  EXPECT_EQ(events_, expected);
}

}  // namespace
