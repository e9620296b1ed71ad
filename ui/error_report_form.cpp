/*
 * Builds TForm5, the error report dialog, and carries one report from prepare to send. prepare
 * copies the add-in's payload and user id and formats the error code into the explanation. send
 * posts the payload plus the GBK-encoded note to kReportPath on the web host through a socket_http
 * made on first use, records the outcome in last_send_result_, and hides. limit_note keeps the
 * note within kNoteLimit characters after every edit.
 */
#include "error_report_form.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

#include "gbk_text.h"
#include "language_text.h"
#include "percent_encode.h"
#include "web_host.h"
#include "socket_http.h"

namespace qm::ui {

namespace {

constexpr char kReportPath[] = "/web/savelog/savelog.jsp?method=post&platform=winoutl&uid=";

// The explanation, in Chinese whatever the language: the error code is
// filled in where "%08x" stands.
constexpr char kExplanation[] =
    "很抱歉在您使用同步功能的过程中出现了一个软件错误。\r\n\r\n错误代码: 0x%08x \r\n\r\n"
    "您可以点击\"发送\"按钮，把有关错误的信息发送至服务器。\r\n发送有关错误的信息包括:\r\n"
    "出错代码、同步设置、windows版本、Outlook版本与及附加信息。";

// The explanation's lines as rich text, its blank lines a third of a line
// high so that the whole text fits the label.
QString explanation_html(const QString& text) {
  QString html;
  for (const QString& line : text.split(QStringLiteral("\r\n"))) {
    // An empty line becomes a 4px spacer paragraph, and any other line becomes an escaped
    // paragraph with no margin. So "a\r\n\r\nb" gives a paragraph, a short spacer and a paragraph.
    html += line.isEmpty() ? QStringLiteral("<p style=\"margin:0; font-size:4px\">&nbsp;</p>")
                           : QStringLiteral("<p style=\"margin:0\">") + line.toHtmlEscaped() + QStringLiteral("</p>");
  }
  return html;
}

}  // namespace

TForm5::TForm5()
    : qumo_form("Form5", 431, 289,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      web_host_(web_host().authority()) {
  label1_ = new QLabel(client());
  label1_->setObjectName("Label1");
  label1_->setGeometry(8, 8, 417, 97);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label1_->setWordWrap(true);
  label1_->setTextFormat(Qt::RichText);

  label2_ = new QLabel(client());
  label2_->setObjectName("Label2");
  label2_->setGeometry(8, 108, 417, 18);

  memo1_ = new QPlainTextEdit(client());
  memo1_->setObjectName("Memo1");
  memo1_->setGeometry(8, 128, 417, 129);
  // contentsChange fires for typing and pasting alike, so every edit passes through limit_note.
  connect(memo1_->document(), &QTextDocument::contentsChange, this, [this] { limit_note(); });

  button2_ = new QPushButton(client());
  button2_->setObjectName("Button2");
  button2_->setGeometry(296, 262, 60, 24);
  button1_ = new QPushButton(client());
  button1_->setObjectName("Button1");
  button1_->setGeometry(362, 262, 60, 24);
  connect(button2_, &QPushButton::clicked, this, [this] { send(); });
  connect(button1_, &QPushButton::clicked, this, [this] { hide(); });

  apply_texts();
  finish_construction();
}

TForm5::~TForm5() = default;

// False when no client was ever made.
bool TForm5::receiver_running() const { return client_ && client_->receiver_running(); }

void TForm5::apply_texts() {
  setWindowTitle(ui_text(119));
  label2_->setText(ui_text(120));
  button2_->setText(ui_text(12));
  button1_->setText(ui_text(14));
}

// The note keeps its first kNoteLimit characters: what is typed or pasted
// beyond them is dropped at the cursor.
void TForm5::limit_note() {
  // characterCount includes the document's closing paragraph separator, hence the minus 1. With
  // 515 characters typed, 516 - 1 - 512 = 3 characters are in excess.
  const int excess = memo1_->document()->characterCount() - 1 - kNoteLimit;
  if (excess <= 0) return;
  QTextCursor cursor = memo1_->textCursor();
  const int end = cursor.position();
  // The excess is cut from just before the cursor, clamped at the start of the document. A paste
  // in the middle therefore loses its own tail, not the text after it.
  cursor.setPosition(end - excess < 0 ? 0 : end - excess);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // Setting the cursor back leaves the caret where the cut ended.
  memo1_->setTextCursor(cursor);
}

bool TForm5::prepare(const error_report* report) {
  memo1_->clear();
  // Nothing is kept for a null report, a null or empty user, a null payload or a payload length of
  // zero or less. The note is already cleared, but the earlier data_ and user_ remain.
  if (!report || !report->user || !*report->user || report->payload_length <= 0 || !report->payload) {
    hide();
    return false;
  }
  // %08x of a 32-bit code gives eight digits in place of four format characters, four bytes more,
  // well within the 16 spare bytes.
  char explanation[sizeof kExplanation + 16];
  std::snprintf(explanation, sizeof explanation, kExplanation, static_cast<unsigned>(report->result_code));
  label1_->setText(explanation_html(QString::fromUtf8(explanation)));
  // The payload is copied, so the add-in's buffer need not outlive this call.
  data_.assign(report->payload, report->payload + report->payload_length);
  user_ = report->user;
  have_user_ = true;
  return true;
}

void TForm5::send() {
  // Also covers a Send pressed before any report was accepted: the dialog simply hides.
  if (!have_user_ || user_.empty() || data_.empty()) {
    hide();
    return;
  }
  if (!client_) {
    // The client is made on the first Send and reused after that. If it reports an error right
    // after construction, it is discarded and its code kept as the result, so a later Send builds
    // a new one.
    client_ = std::make_unique<socket_http>();
    if (client_->last_error() != 0) {
      last_send_result_ = client_->last_error();
      client_.reset();
      hide();
      return;
    }
  }
  // The user id is percent-encoded, so it travels safely as the uid query value.
  const std::string url = "http://" + web_host_ + kReportPath + percent_encode(user_);
  // The body is the raw payload followed directly by the note, with no separator between them.
  std::string body(data_.begin(), data_.end());
  // The note as the user sees it, lines ending in CR LF.
  body += to_gbk(memo1_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
  // 0 when post succeeds, otherwise the client's last error; the dialog hides either way.
  last_send_result_ = client_->post(url.c_str(), body.data(), static_cast<int>(body.size())) ? 0 : client_->last_error();
  hide();
}

}  // namespace qm::ui
