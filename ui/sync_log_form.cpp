/*
 * Shows sync-log records one at a time in a read-only text view and steps through them by calling
 * the shared sync_log_store, whose current index is the viewer's position: "pre" calls show_newer
 * and "next" calls show_older. Each record is rendered with its number counted from the newest,
 * and the menus export, hide, clear or reload through the same store.
 */
#include "sync_log_form.h"

#include <QFileDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>

#include "language_text.h"
#include "sync_log_store.h"
#include "sync_log_text.h"
#include "win32/message_box.h"

namespace qm::ui {

namespace {

constexpr int kNoRecordText = 144;
constexpr int kOverwriteText = 145;
constexpr int kClearQuestionText = 146;
constexpr int kClearedText = 147;

// True only when the user picks Yes.
bool ask_yes_no(int text_row) {
  const std::u16string text = ui_text(text_row).toStdU16String();
  return MessageBoxW(nullptr, text.c_str(), u"Hint", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

QAction* menu_item(QMenu* menu, const char* name, int text_row) {
  QAction* action = menu->addAction(ui_text(text_row));
  action->setObjectName(name);
  return action;
}

}  // namespace

TSyncLog::TSyncLog() : qumo_form("SyncLog", 425, 357, Qt::Window | Qt::MSWindowsFixedSizeDialogHint) {
  memo_ = new QPlainTextEdit(client());
  memo_->setObjectName("Memo1");
  memo_->setGeometry(0, 0, 425, 321);
  memo_->setReadOnly(true);
  memo_->setFrameStyle(QFrame::NoFrame);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);

  pre_ = new QPushButton(client());
  pre_->setObjectName("Button2");
  pre_->setGeometry(288, 328, 62, 25);
  next_ = new QPushButton(client());
  next_->setObjectName("Button1");
  next_->setGeometry(360, 328, 62, 25);
  connect(pre_, &QPushButton::clicked, this, [this] { show_newer(); });
  connect(next_, &QPushButton::clicked, this, [this] { show_older(); });

  auto* menu_bar = new QMenuBar;
  menu_bar->setObjectName("MainMenu1");
  QMenu* file_menu = menu_bar->addMenu(ui_text(16));
  file_menu->setObjectName("N1");
  connect(menu_item(file_menu, "N2", 19), &QAction::triggered, this, [this] { export_text(); });
  connect(menu_item(file_menu, "N4", 18), &QAction::triggered, this, [this] { hide(); });
  QMenu* edit_menu = menu_bar->addMenu(ui_text(17));
  edit_menu->setObjectName("N3");
  connect(menu_item(edit_menu, "N5", 20), &QAction::triggered, this, [this] { clear_log(); });
  connect(menu_item(edit_menu, "N6", 21), &QAction::triggered, this, [this] { reload_log(); });
  set_menu_bar(menu_bar);

  setWindowTitle(ui_text(127));
  pre_->setText(ui_text(129));
  next_->setText(ui_text(128));
  finish_construction();
}

std::string TSyncLog::render_current(const log_record* record) const {
  if (!record) return {};
  const sync_log_store& store = sync_log_store::instance();
  // The newest record is number 1: with 5 records and the current index at 4 it renders as 5 - 4 =
  // 1, and the oldest as 5.
  return render_log_record(*record, store.count() - store.current());
}

void TSyncLog::show_text(const std::string& text) {
  QString shown = from_gbk(text.c_str());
  // Any CRLF line ends are reduced to LF before the text is set.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo_->setPlainText(shown);
}

void TSyncLog::show_log() {
  show_newest();
  show_window();
}

void TSyncLog::show_newest() {
  const std::string text = render_current(sync_log_store::instance().newest());
  // An empty log gives a null record and so empty text, which shows as the no-record message.
  if (text.empty()) {
    memo_->setPlainText(ui_text(kNoRecordText));
  } else {
    show_text(text);
  }
}

void TSyncLog::show_older() {
  const std::string text = render_current(sync_log_store::instance().older());
  // At either end the store returns null and clamps its index, so the view keeps the record it
  // already shows.
  if (!text.empty()) show_text(text);
}

void TSyncLog::show_newer() {
  const std::string text = render_current(sync_log_store::instance().newer());
  if (!text.empty()) show_text(text);
}

void TSyncLog::export_text() {
  QFileDialog dialog(this);
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog's own overwrite prompt is off because an existing file is asked about below with
  // the add-in's message.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix("txt");
  dialog.setNameFilter(QString::fromUtf8("文本文件(*.txt)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = dialog.selectedFiles().front().toStdString();
  if (QFileInfo::exists(QString::fromStdString(path)) && !ask_yes_no(kOverwriteText)) return;

  // The rendered text is written byte for byte, with no newline translation, and an existing file
  // is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  sync_log_store& store = sync_log_store::instance();
  // Walks from newest to oldest until the store returns null past the oldest record; this leaves
  // the store's current index at 0, so the next "pre" or "next" steps from the oldest record.
  for (std::string text = render_current(store.newest()); !text.empty(); text = render_current(store.older()))
    out << text;
}

void TSyncLog::clear_log() {
  if (!ask_yes_no(kClearQuestionText)) return;
  sync_log_store::instance().clear();
  memo_->setPlainText(ui_text(kClearedText));
}

void TSyncLog::reload_log() {
  // reload leaves the current index as it was; show_newest then sets it to the newest record.
  sync_log_store::instance().reload();
  show_newest();
}

}  // namespace qm::ui
