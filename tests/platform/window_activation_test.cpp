#include <gtest/gtest.h>

#include "message_test_support.h"
#include "win32/window.h"

namespace {

using WindowActivation = qm::test::MessageTest;
using qm::test::Recorder;
using qm::test::ScopedClass;
using qm::test::TestThread;

std::vector<WPARAM> ShowMessages(Recorder& recorder) {
  std::vector<WPARAM> shown;
  for (const auto& seen : recorder.Seen()) {
    if (seen.message == WM_SHOWWINDOW) shown.push_back(seen.wParam);
  }
  return shown;
}

TEST_F(WindowActivation, ShowWindowTellsTheProcedureOnlyWhenVisibilityChanges) {
  ScopedClass cls(u"VisibilityTestClass");
  Recorder recorder;
  HWND window = cls.Create(&recorder);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));

  struct Step {
    int command;
    BOOL answer;  // visible before
    BOOL visible;
  };
  const Step steps[] = {{SW_SHOW, FALSE, TRUE},
                        {SW_SHOWNORMAL, TRUE, TRUE},
                        {SW_HIDE, TRUE, FALSE},
                        {SW_HIDE, FALSE, FALSE},
                        {SW_SHOW, FALSE, TRUE}};
  for (const Step& step : steps) {
    EXPECT_EQ(ShowWindow(window, step.command), step.answer) << step.command;
    EXPECT_EQ(IsWindowVisible(window), step.visible) << step.command;
  }
  EXPECT_EQ(ShowMessages(recorder), (std::vector<WPARAM>{TRUE, FALSE, TRUE}));

  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowActivation, TheActiveWindowBelongsToItsThreadAndEndsWithTheWindow) {
  ScopedClass cls(u"ActivationTestClass");
  Recorder recorder;
  HWND first = cls.Create(&recorder);
  HWND second = cls.Create(&recorder);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(SetActiveWindow(first), nullptr);
  EXPECT_EQ(SetActiveWindow(second), first);
  EXPECT_EQ(GetActiveWindow(), second);

  HWND seenByOtherThread = reinterpret_cast<HWND>(1);
  HWND refusedFromOtherThread = reinterpret_cast<HWND>(1);
  {
    TestThread other([&]() -> DWORD {
      seenByOtherThread = GetActiveWindow();
      refusedFromOtherThread = SetActiveWindow(first);
      return 0;
    });
  }
  EXPECT_EQ(seenByOtherThread, nullptr);
  EXPECT_EQ(refusedFromOtherThread, nullptr);
  EXPECT_EQ(GetActiveWindow(), second);

  EXPECT_TRUE(DestroyWindow(second));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(SetActiveWindow(first), nullptr);
  EXPECT_EQ(SetActiveWindow(nullptr), first);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_TRUE(DestroyWindow(first));
}

}  // namespace
