#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_recorders.h"
#include "win32/message_box.h"

namespace {

using qm::platform::MessageBoxRequest;

// "找不到帮助文件" and "提示" in GBK, the ANSI code page of the tests.
const char kHelpMissingGbk[] = "\xD5\xD2\xB2\xBB\xB5\xBD\xB0\xEF\xD6\xFA\xCE\xC4\xBC\xFE";
const char kHintGbk[] = "\xCC\xE1\xCA\xBE";

class MessageBoxTest : public testing::Test {
 protected:
  void TearDown() override { qm::platform::SetMessageBoxHandler({}); }
};

TEST_F(MessageBoxTest, HandlerSeesOwnerWideTextsAndFlagsAndItsAnswerIsReturned) {
  std::vector<MessageBoxRequest> seen;
  qm::platform::SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return IDCANCEL;
  });
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxA(owner, kHelpMissingGbk, kHintGbk, MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"open reg error.", u"Error", MB_OK | MB_ICONERROR), IDCANCEL);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].owner, owner);
  EXPECT_EQ(seen[0].text, u"找不到帮助文件");
  EXPECT_EQ(seen[0].caption, u"提示");
  EXPECT_TRUE(seen[0].caption_given);
  EXPECT_EQ(seen[0].type, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(seen[1].text, u"open reg error.");
  EXPECT_EQ(seen[1].type, MB_OK | MB_ICONERROR);
}

TEST_F(MessageBoxTest, MissingCaptionShowsTheSystemCaption) {
  qm::test::MessageBoxRecorder recorder;
  MessageBoxA(nullptr, "dll file 'language.dll' load failure!", nullptr, MB_OK);
  MessageBoxW(nullptr, u"x", nullptr, MB_OK);
  MessageBoxA(nullptr, "y", "", MB_OK);
  const auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_FALSE(boxes[0].caption_given);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].text, u"dll file 'language.dll' load failure!");
  EXPECT_FALSE(boxes[1].caption_given);
  EXPECT_TRUE(boxes[2].caption_given);  // an empty caption is still a caption
  EXPECT_EQ(boxes[2].caption, u"");
}

struct DefaultCase {
  UINT type;
  int answer;
};

TEST_F(MessageBoxTest, WithoutHandlerTheDefaultButtonAnswersAndTheTextGoesToStandardError) {
  const DefaultCase cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, kHelpMissingGbk, kHintGbk, c.type);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << "type 0x" << std::hex << c.type;
    EXPECT_NE(err.find("提示: 找不到帮助文件"), std::string::npos) << err;
  }
}

TEST_F(MessageBoxTest, UnknownButtonSetIsRefusedWithoutShowingAnything) {
  qm::test::MessageBoxRecorder recorder;
  SetLastError(0);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0003), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST_F(MessageBoxTest, ReplacingReturnsThePreviousHandler) {
  auto first = [](const MessageBoxRequest&) { return IDYES; };
  EXPECT_FALSE(qm::platform::SetMessageBoxHandler(first));
  auto previous = qm::platform::SetMessageBoxHandler([](const MessageBoxRequest&) { return IDNO; });
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous(MessageBoxRequest{}), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"q", u"c", MB_YESNO), IDNO);
  qm::platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(MessageBoxW(nullptr, u"q", u"c", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

TEST_F(MessageBoxTest, RecorderAnswersAsScriptedThenWithTheDefaultButton) {
  {
    qm::test::MessageBoxRecorder recorder;
    recorder.Answer(IDRETRY);
    recorder.Answer(IDIGNORE);
    EXPECT_EQ(MessageBoxW(nullptr, u"a", u"t", MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(MessageBoxW(nullptr, u"b", u"t", MB_ABORTRETRYIGNORE), IDIGNORE);
    EXPECT_EQ(MessageBoxW(nullptr, u"c", u"t", MB_ABORTRETRYIGNORE), IDABORT);
    ASSERT_EQ(recorder.Boxes().size(), 3u);
    EXPECT_EQ(recorder.Boxes()[1].text, u"b");
  }
  // The recorder is gone: the default handler answers again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, u"d", u"t", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("t: d"), std::string::npos);
}

}  // namespace
