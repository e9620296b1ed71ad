/*
 * Tests the sync log viewer. A log written in the add-in's 148-byte record layout is reloaded by
 * the N6 action and shown newest first in Memo1. Button1 steps to older records and Button2 to
 * newer ones; N2 exports, N5 clears and N4 hides the viewer. The file dialog is answered by a
 * zero-delay timer that keeps posting itself until the dialog is up. Message boxes are answered by
 * a MessageBoxRecorder, which also keeps each box's text, caption and type for checking.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_recorders.h"
#include "library_fixture.h"
#include "ui_test_support.h"

namespace {

using qm::test::FormLibraryTest;
using qm::test::LogRecordSpec;

// Reads the file in binary so the \r\n line ends reach the checks unchanged.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Answers the export's save dialog, as a user would, once it is up.
void AnswerSaveDialog(const std::filesystem::path& file, bool accept) {
  // The zero-delay timer fires inside the dialog's modal event loop, because Trigger blocks until
  // that loop ends.
  QTimer::singleShot(0, [file, accept] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      AnswerSaveDialog(file, accept);  // not up yet
      return;
    }
    if (!accept) {
      dialog->reject();
      return;
    }
    // accept is called directly, inside this callback, which ends the modal loop and lets Trigger
    // return.
    dialog->selectFile(QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
}

class SyncLogFormTest : public FormLibraryTest {
 protected:
  void SetUp() override {
    FormLibraryTest::SetUp();
    viewer_ = Window("SyncLog");
    ASSERT_NE(viewer_, nullptr);
    memo_ = Control<QPlainTextEdit>("SyncLog", "Memo1");
    ASSERT_NE(memo_, nullptr);
  }
  void TearDown() override { viewer_->close(); }

  // Writes the log as the add-in would, reloads the viewer and shows it.
  void WriteAndShow(const std::vector<LogRecordSpec>& records, std::size_t extra = 0) {
    // extra appends a partial record after the whole ones.
    qm::test::WriteLogFile(qm::test::TestLogPath(), records, extra);
    // N6 reloads the viewer from the file; the show below does not read the file.
    Trigger("N6");
    Library().set_qumo_window(WINDOW_LOG, 1, nullptr);
  }
  void Trigger(const char* action) { viewer_->findChild<QAction*>(action)->trigger(); }
  void Click(const char* button) { Control<QAbstractButton>("SyncLog", button)->click(); }
  QString Shown() const { return memo_->toPlainText(); }

  QWidget* viewer_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
};

TEST_F(SyncLogFormTest, StepsThroughThreeRunsNewestFirst) {
  WriteAndShow(qm::test::LogRuns({301, 302, 303}));
  EXPECT_TRUE(viewer_->isVisible());
  // Records are numbered from 1 at the newest, and QM is followed by the account; LogRecordSpec's
  // default sync_type 200 is named Two-way sync.
  EXPECT_TRUE(Shown().startsWith("LogId:[1] --- QM:303 (Two-way sync)\n")) << Shown().toStdString();
  Click("Button1");
  EXPECT_TRUE(Shown().startsWith("LogId:[2] --- QM:302 ")) << Shown().toStdString();
  Click("Button1");
  EXPECT_TRUE(Shown().startsWith("LogId:[3] --- QM:301 ")) << Shown().toStdString();
  // Button1 at the oldest record does nothing.
  Click("Button1");
  EXPECT_TRUE(Shown().startsWith("LogId:[3] --- QM:301 ")) << "at the oldest nothing changes";
  Click("Button2");
  EXPECT_TRUE(Shown().startsWith("LogId:[2] --- QM:302 ")) << Shown().toStdString();
  Click("Button2");
  Click("Button2");
  EXPECT_TRUE(Shown().startsWith("LogId:[1] --- QM:303 ")) << "at the newest nothing changes";
  // A new show starts from the newest again, without reading the file.
  Click("Button1");
  qm::test::WriteLogFile(qm::test::TestLogPath(), qm::test::LogRuns({301, 302, 303, 304}));
  Library().set_qumo_window(WINDOW_LOG, 0, nullptr);
  EXPECT_TRUE(Shown().startsWith("LogId:[1] --- QM:303 ")) << Shown().toStdString();
}

TEST_F(SyncLogFormTest, AnUnknownSyncTypeIsNamedWithItsNumber) {
  std::vector<LogRecordSpec> runs = qm::test::LogRuns({5});
  runs[0].sync_type = 207;
  WriteAndShow(runs);
  EXPECT_TRUE(Shown().startsWith("LogId:[1] --- QM:5 (Unknow portocol:[207])\n")) << Shown().toStdString();
}

// With no file, N6 shows the no-record text, and so does an empty file; the buttons leave that
// text alone.
TEST_F(SyncLogFormTest, NoLogShowsTheNoRecordText) {
  std::filesystem::remove(qm::test::TestLogPath());
  Trigger("N6");
  EXPECT_EQ(Shown(), "No Sync record.");
  WriteAndShow({});
  EXPECT_EQ(Shown(), "No Sync record.");
  Click("Button1");
  Click("Button2");
  EXPECT_EQ(Shown(), "No Sync record.");
}

TEST_F(SyncLogFormTest, ADamagedLogKeepsItsWholeRecords) {
  // Two whole records followed by 70 extra bytes.
  WriteAndShow(qm::test::LogRuns({41, 42}), 70);
  EXPECT_TRUE(Shown().startsWith("LogId:[1] --- QM:42 ")) << Shown().toStdString();
  Click("Button1");
  EXPECT_TRUE(Shown().startsWith("LogId:[2] --- QM:41 ")) << Shown().toStdString();
  // 296 bytes is 2 × 148: the load cuts the 70-byte tail and keeps both records.
  EXPECT_EQ(std::filesystem::file_size(qm::test::TestLogPath()), 296u) << "only the partial tail is cut";
  WriteAndShow({}, 100);
  EXPECT_EQ(Shown(), "No Sync record.");
  // With no whole record, a 100-byte tail is cut to an empty file.
  EXPECT_EQ(std::filesystem::file_size(qm::test::TestLogPath()), 0u);
}

TEST_F(SyncLogFormTest, ExportWritesEveryRunNewestFirst) {
  WriteAndShow(qm::test::LogRuns({71, 72}));
  const QString shown = Shown();
  qm::test::TempDir out;
  // The name is given without an extension, so the file written is runs.txt.
  AnswerSaveDialog(out / "runs", true);
  Trigger("N2");
  // The default extension is added.
  const std::string text = ReadFile(out / "runs.txt");
  const std::size_t second = text.find("LogId:[2] --- QM:71 ");
  // rfind with position 0 checks that the text starts with the newest record.
  EXPECT_EQ(text.rfind("LogId:[1] --- QM:72 ", 0), 0u) << text;
  ASSERT_NE(second, std::string::npos) << text;
  // No further LogId after the second record, so exactly two records were exported.
  EXPECT_EQ(text.find("LogId:", second + 1), std::string::npos) << "two records, no more";
  // The separator line of the first record ends in \r\n and is followed directly by the second
  // record.
  EXPECT_NE(text.find("----------\r\nLogId:[2]"), std::string::npos) << "records as shown, \\r\\n line ends";
  EXPECT_EQ(Shown(), shown) << "the viewer keeps what it showed";
}

TEST_F(SyncLogFormTest, ExportAsksBeforeReplacingAFile) {
  WriteAndShow(qm::test::LogRuns({81}));
  qm::test::TempDir out;
  const auto file = out / "old.txt";
  std::ofstream(file) << "keep me";
  qm::test::MessageBoxRecorder boxes;
  // After a No answer the old file stays and exactly one box was asked.
  boxes.Answer(IDNO);
  AnswerSaveDialog(file, true);
  Trigger("N2");
  EXPECT_EQ(ReadFile(file), "keep me");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"File already exist, overwrit it?");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Hint");
  // MB_TYPEMASK keeps just the button set of the box type.
  EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, MB_YESNO);

  boxes.Answer(IDYES);
  AnswerSaveDialog(file, true);
  Trigger("N2");
  EXPECT_EQ(ReadFile(file).rfind("LogId:[1] --- QM:81 ", 0), 0u);

  // Cancelling the dialog writes nothing and asks nothing.
  std::filesystem::remove(file);
  // A cancelled dialog asks no box, so the count stays at the two from the No and Yes rounds.
  AnswerSaveDialog(file, false);
  Trigger("N2");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(SyncLogFormTest, ClearAsksThenDeletesTheLog) {
  WriteAndShow(qm::test::LogRuns({91, 92}));
  const QString shown = Shown();
  qm::test::MessageBoxRecorder boxes;
  // A No leaves both the viewer text and the log file as they were.
  boxes.Answer(IDNO);
  Trigger("N5");
  EXPECT_EQ(Shown(), shown) << "No changes nothing";
  EXPECT_TRUE(std::filesystem::exists(qm::test::TestLogPath()));
  boxes.Answer(IDYES);
  Trigger("N5");
  // Both clear requests asked; the second box is the one answered Yes.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, u"Are you sure to clean your data?");
  EXPECT_EQ(Shown(), "All data erased!");
  EXPECT_FALSE(std::filesystem::exists(qm::test::TestLogPath()));
  // After a clear the buttons do not replace the erased message.
  Click("Button1");
  Click("Button2");
  EXPECT_EQ(Shown(), "All data erased!");
  // Reloading now finds no file and shows the no-record text.
  Trigger("N6");
  EXPECT_EQ(Shown(), "No Sync record.");
}

TEST_F(SyncLogFormTest, ExitHidesTheViewer) {
  WriteAndShow(qm::test::LogRuns({1}));
  ASSERT_TRUE(viewer_->isVisible());
  Trigger("N4");
  EXPECT_FALSE(viewer_->isVisible());
}

}  // namespace
