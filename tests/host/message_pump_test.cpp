#include "message_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "host_fixture.h"
#include "win32/window.h"

namespace {

std::atomic<int> received{0};

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) received += static_cast<int>(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

using MessagePumpTest = qm::test::HostTest;

TEST_F(MessagePumpTest, MessagesPostedFromOtherThreadsReachTheWindowInTheQtLoopAndQuitEndsIt) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = u"PumpTestWindow";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, u"PumpTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  received = 0;
  {
    qm::host::MessagePump pump;
    std::thread poster([window] {
      for (int i = 1; i <= 10; ++i) PostMessageW(window, WM_APP + 1, static_cast<WPARAM>(i), 0);
      PostQuitMessage(0);  // a quit of the posting thread is not the loop's
    });
    poster.join();
    // The loop ends with the code of the quit the window's thread posts once
    // the sum has arrived; a watchdog ends it otherwise.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (received == 55) PostQuitMessage(7);
    });
    check.start(5);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(-1); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
  }
  EXPECT_EQ(received, 55);
  DestroyWindow(window);
  UnregisterClassW(u"PumpTestWindow", nullptr);
}

}  // namespace
