#include "win32/window.h"

#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "win32/thread.h"

namespace {

using Window = qm::test::MessageTest;
using WindowClass = qm::test::MessageTest;

using qm::test::Recorder;
using qm::test::RecordingProc;
using qm::test::ScopedClass;
using qm::test::TestThread;

TEST_F(WindowClass, NamesCompareWithoutCaseAndAnsiNamesFindWideClasses) {
  ScopedClass cls(u"OtherDatManageWindowClass");
  ASSERT_GE(cls.atom(), 0xC000);

  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  again.lpszClassName = u"OTHERDATMANAGEWINDOWCLASS";
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  Recorder recorder;
  HWND byAnsi = CreateWindowExA(0, "otherdatmanagewindowclass", nullptr, 0, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, &recorder);
  ASSERT_NE(byAnsi, nullptr);
  HWND byAtom = CreateWindowExW(0, MAKEINTATOM(cls.atom()), nullptr, 0, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, &recorder);
  ASSERT_NE(byAtom, nullptr);
  EXPECT_NE(byAnsi, byAtom);
  EXPECT_TRUE(DestroyWindow(byAnsi));
  EXPECT_TRUE(DestroyWindow(byAtom));

  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(WindowClass, AnsiRegistrationAndUnregistrationGoThroughTheCodePage) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "\300\340Class";  // GBK for U+7C7B, then ASCII
  ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  Recorder recorder;
  HWND window = CreateWindowExW(0, u"\u7C7Bclass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, &recorder);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClassA("\300\340CLASS", nullptr));
  EXPECT_FALSE(UnregisterClassA("\300\340CLASS", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowClass, UnregisterFailsWhileWindowsExist) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"Busy";
  ASSERT_NE(RegisterClassW(&wc), 0);
  Recorder recorder;
  HWND first =
      CreateWindowExW(0, u"Busy", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &recorder);
  HWND second =
      CreateWindowExW(0, u"Busy", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &recorder);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  EXPECT_FALSE(UnregisterClassW(u"Busy", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(first);
  EXPECT_FALSE(UnregisterClassW(u"busy", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(second);
  EXPECT_TRUE(UnregisterClassW(u"busy", nullptr));
  // The name is free again.
  EXPECT_NE(RegisterClassW(&wc), 0);
  EXPECT_TRUE(UnregisterClassW(u"Busy", nullptr));
}

TEST_F(Window, CreationSendsWmCreateBeforeReturning) {
  ScopedClass cls(u"Created");
  Recorder recorder;
  HWND window = cls.Create(&recorder);
  ASSERT_NE(window, nullptr);
  auto seen = recorder.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_CREATE);
  EXPECT_EQ(seen[0].window, window);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
  EXPECT_TRUE(IsWindow(window));
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  DestroyWindow(window);
}

LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return RecordingProc(window, message, wParam, lParam);
}

TEST_F(Window, RefusedCreationLeavesNoWindow) {
  ScopedClass cls(u"Refusing", RefusingProc);
  EXPECT_EQ(cls.Create(nullptr), nullptr);
  // No window of the class survived.
  EXPECT_TRUE(UnregisterClassW(cls.name(), nullptr));
}

TEST_F(Window, DestroySendsWmDestroyAndDropsQueuedMessages) {
  ScopedClass cls(u"Doomed");
  Recorder recorder;
  Recorder otherRecorder;
  HWND window = cls.Create(&recorder);
  HWND other = cls.Create(&otherRecorder);
  ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(other, WM_APP + 1, 2, 0));
  ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 3, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 2, 4, 0));

  ASSERT_TRUE(DestroyWindow(window));
  ASSERT_EQ(recorder.Seen(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_APP + 1, 5, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(DestroyWindow(window));

  // What is left: the other window's message and the thread message, in order.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(recorder.Seen(WM_APP + 1).empty());
  DestroyWindow(other);
}

TEST_F(Window, DefaultProcessingOfCloseDestroys) {
  ScopedClass cls(u"Closing");
  Recorder recorder;
  HWND window = cls.Create(&recorder);
  EXPECT_EQ(DefWindowProcW(window, WM_APP, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
  DefWindowProcW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(recorder.Seen(WM_DESTROY).size(), 1u);
}

WNDPROC g_previous = nullptr;
int g_closes_taken = 0;

// Takes WM_CLOSE over and hands everything else to the previous procedure.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++g_closes_taken;
    return 0;
  }
  return CallWindowProcW(g_previous, window, message, wParam, lParam);
}

TEST_F(Window, SubclassingChainsToThePreviousProcedure) {
  ScopedClass cls(u"MainWindow");
  Recorder recorder;
  recorder.answer = 77;
  HWND window = cls.Create(&recorder);
  g_closes_taken = 0;

  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_previous, RecordingProc);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));

  // Dispatch and SendMessage both reach the current procedure.
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PostMessageW(window, WM_APP + 3, 9, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), 77);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);

  EXPECT_EQ(g_closes_taken, 2);
  EXPECT_TRUE(recorder.Seen(WM_CLOSE).empty());
  ASSERT_EQ(recorder.Seen(WM_APP + 3).size(), 1u);
  EXPECT_TRUE(IsWindow(window));

  // Restoring returns the subclass procedure; a null procedure is refused.
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous)),
            reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  DestroyWindow(window);
}

TEST_F(Window, UserDataAndBadIndexes) {
  ScopedClass cls(u"Data");
  HWND window = cls.Create(nullptr);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, -5), 1234);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), -5);
  // Clear the data again before the recording procedure reads it.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);

  EXPECT_EQ(GetWindowLongPtrW(window, 12345), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  DestroyWindow(window);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Window, OnlyTheOwningThreadDestroysOrDispatches) {
  ScopedClass cls(u"Owned");
  Recorder recorder;
  HWND window = cls.Create(&recorder);
  BOOL destroyed = TRUE;
  DWORD destroyError = 0;
  LRESULT dispatched = 1;
  DWORD dispatchError = 0;
  TestThread other([&]() -> DWORD {
    destroyed = DestroyWindow(window);
    destroyError = GetLastError();
    MSG msg{window, WM_APP, 0, 0, 0, {0, 0}};
    dispatched = DispatchMessageW(&msg);
    dispatchError = GetLastError();
    return 0;
  });
  ASSERT_TRUE(other.Join());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(destroyError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(dispatched, 0);
  EXPECT_EQ(dispatchError, static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(recorder.Seen(WM_APP).empty());
  DestroyWindow(window);
}

TEST_F(Window, WindowsOfAnEndedThreadAreGone) {
  ScopedClass cls(u"Orphan");
  Recorder recorder;
  HWND window = nullptr;
  TestThread creator([&]() -> DWORD {
    window = cls.Create(&recorder);
    return window ? 0 : 1;
  });
  ASSERT_TRUE(creator.Join());
  DWORD code = 99;
  ASSERT_TRUE(GetExitCodeThread(creator.handle(), &code));
  ASSERT_EQ(code, 0u);

  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostThreadMessageW(creator.id(), WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  // The window no longer holds its class, and it got nothing after WM_CREATE.
  EXPECT_TRUE(UnregisterClassW(cls.name(), nullptr));
  EXPECT_EQ(recorder.Seen().size(), 1u);
}

}  // namespace
