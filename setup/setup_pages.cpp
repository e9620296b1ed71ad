/*
 * Builds the installer pages as fixed-size widgets placed with absolute geometry. setup_page gives
 * each page its caption, font and grey background, plus the optional header strip with logo. It
 * also provides helpers for the title pair and the bottom-row buttons. Each TForm constructor then
 * adds its own controls and exposes them as public pointers for the wizard to connect. Closing a
 * page never closes it: closeEvent passes the request to on_close.
 */
#include "setup_pages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include "setup_artwork.h"
#include "setup_texts.h"

namespace qm::setup {

namespace {

constexpr int kWidth = 488;
constexpr int kHeight = 319;
constexpr int kBandTop = 54;
constexpr int kBandBottom = 272;
// kHeaderBottom lies below kBandTop, so the header fill painted later covers the band's top
// border.
constexpr int kHeaderBottom = 57;
constexpr int kButtonTop = 283;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The header's colour, the Windows value 0x3F9CF9: red F9, green 9C, blue 3F.
const QColor kHeaderColour(0xF9, 0x9C, 0x3F);

// Turns UTF-16 text into a QString and converts CRLF to LF, because the shared texts use Windows
// line ends. For example, u"a\r\nb" becomes "a\nb".
QString qtext(std::u16string_view utf16) {
  QString s = QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
  return s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
QString product() { return qtext(kProductName); }

QFont ui_font() {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPointSize(9);
  return font;
}

}  // namespace

// These namespace-scope QStrings are built during static initialisation from constexpr views.
const QString kPageCaption = product() + qtext(u"  安装程序");
const QString kPauseCaption = qtext(u"暂停");
const QString kPausedCaption = qtext(u"取消/暂停");
const QString kDoneCaption = qtext(u"完成");

setup_page::setup_page(const char* object_name, bool banner) : banner_(banner) {
  setObjectName(QString::fromLatin1(object_name));
  setWindowTitle(kPageCaption);
  setFont(ui_font());
  setFixedSize(kWidth, kHeight);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  // Keeps the widget alive when it is closed. Together with closeEvent, this lets the wizard show
  // the same page again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(palette);
  setAutoFillBackground(true);
  if (banner) {
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(header_logo(40));
    // The logo sits in the header's right corner: x = 488 - 52 = 436, 8 px from the top, inside
    // the 57 px header.
    logo->setGeometry(kWidth - 52, 8, 40, 40);
  }
}

// Pages without a banner paint nothing here. The outlined white band is drawn first and the header
// is filled after it, so the header covers the band from 54 to 57.
void setup_page::paintEvent(QPaintEvent*) {
  if (!banner_) return;
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(QRect(0, kBandTop, kWidth - 1, kBandBottom - kBandTop));
  p.fillRect(QRect(0, 0, kWidth, kHeaderBottom), kHeaderColour);
}

void setup_page::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open. If on_close is empty, the close request does
  // nothing.
  event->ignore();
  if (on_close) on_close();
}

QLabel* setup_page::add_title(const QString& title, const QString& subtitle) {
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("Title"));
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(11);
  heading->setFont(bold);
  // White text on a transparent background, so it reads over the coloured header strip that
  // paintEvent fills.
  heading->setStyleSheet(QStringLiteral("color: white; background: transparent"));
  heading->setGeometry(16, 7, 400, 22);
  auto* sub = new QLabel(subtitle, this);
  sub->setObjectName(QStringLiteral("Subtitle"));
  sub->setStyleSheet(QStringLiteral("color: white; background: transparent"));
  sub->setGeometry(32, 31, 400, 18);
  return heading;
}

QPushButton* setup_page::add_button(const char* object_name, const QString& caption, int x) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QLatin1String(object_name));
  // All bottom buttons share y and size, and callers pass x: 220 for back, 310 for next or the
  // main action, 400 for cancel or exit.
  button->setGeometry(x, kButtonTop, kButtonWidth, kButtonHeight);
  return button;
}

TForm2::TForm2() : setup_page("TForm2", false) {
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Picture"));
  // With no banner, the picture fills the left 164 px from the top down to kBandBottom. The sunken
  // line below separates the button row.
  picture->setPixmap(welcome_picture(164, kBandBottom));
  picture->setGeometry(0, 0, 164, kBandBottom);
  auto* title = new QLabel(qtext(u"欢迎使用 ") + product(), this);
  title->setObjectName(QStringLiteral("Title"));
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(12);
  title->setFont(bold);
  title->setGeometry(180, 16, 296, 28);
  text = new QTextEdit(this);
  text->setObjectName(QStringLiteral("Memo"));
  text->setReadOnly(true);
  text->setFrameShape(QFrame::NoFrame);
  // Frameless, read-only and with no viewport background, so the text shows on the page's grey.
  text->viewport()->setAutoFillBackground(false);
  // The run of empty lines pushes the two button hints toward the bottom of the box.
  text->setPlainText(qtext(u"安装向导将指导你完成\r\n") + qtext(kProductEdition) + qtext(u" Outlook 版本的安装过程") +
                     qtext(u"\r\n\r\n\r\n\r\n\r\n\r\n\r\n单击 [下一步] 继续\r\n单击 [取消] 将取消安装操作"));
  text->setGeometry(180, 56, 296, 210);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, kBandBottom, kWidth, 2);
  next = add_button("Next", qtext(u"下一步"), 310);
  cancel = add_button("Cancel", qtext(u"取消"), 400);
  forward = next;
}

TForm3::TForm3() : setup_page("TForm3", true) {
  add_title(qtext(u"软件使用许可协议"), qtext(u"在安装软件之前,请仔细阅读授权条款"));
  agreement = new QTextEdit(this);
  agreement->setObjectName(QStringLiteral("Agreement"));
  agreement->setReadOnly(true);
  agreement->setPlainText(qtext(
      u"就下列相关事宜的发生，Qumo不承担任何法律责任\r\n\r\n1、Qumo根据法律规定或相关政府的要求提供您的个人信息；\r\n\r\n"
      u"2、由于您将用户密码告知他人或与他人共享注册帐户，由此导致的任何个人信息的泄漏，或其他非因Qumo原因导致的个人信息的泄漏；\r\n\r\n"
      u"3、任何第三方根据Qumo各服务条款及声明中所列明的情况使用您的个人信息，由此所产生的纠纷；\r\n\r\n"
      u"4、任何由于黑客攻击、电脑病毒侵入或政府管制而造成的暂时性服务关闭；\r\n\r\n5、因不可抗力导致的任何后果；\r\n\r\n"
      u"6、Qumo在各服务条款及声明中列明的使用方式或免责情形 。"));
  agreement->setGeometry(16, 66, 456, 150);
  auto* note = new QLabel(qtext(u"如果您接受协议中的条款，请单击[我同意]进行下一步安装。\r\n如果您选定[取消]，将退出安装程序。"),
                          this);
  note->setObjectName(QStringLiteral("Note"));
  note->setGeometry(16, 224, 456, 40);
  agree = add_button("Agree", qtext(u"我同意"), 310);
  cancel = add_button("Cancel", qtext(u"取消"), 400);
  forward = agree;
}

TForm4::TForm4() : setup_page("TForm4", true) {
  add_title(product(), qtext(u"模式选项"));
  struct choice {
    QRadioButton** button;
    const char* name;
    QString caption;
    QString note;
  };
  // Each row holds the address of the member to fill, so the loop stores the created buttons into
  // repair, reinstall and uninstall in that order.
  const choice choices[] = {
      {&repair, "Repair", qtext(u"修复"), qtext(u"程序将更新本机的 ") + product()},
      {&reinstall, "Reinstall", qtext(u"重新安装软件"), qtext(u"程序将重新安装至计算机")},
      {&uninstall, "Uninstall", qtext(u"御载"), qtext(u"程序将从本机中御载 ") + product()},
  };
  int top = 70;
  int index = 0;
  for (const choice& c : choices) {
    auto* icon = new QLabel(this);
    // index counts 0, 1, 2 and picks the matching icon. Rows are 66 px apart, at tops 70, 136 and
    // 202.
    icon->setPixmap(mode_icon(index, 40));
    icon->setGeometry(40, top + 4, 40, 40);
    auto* button = new QRadioButton(c.caption, this);
    button->setObjectName(QString::fromLatin1(c.name));
    button->setGeometry(96, top, 370, 22);
    auto* note = new QLabel(c.note, this);
    note->setObjectName(QString::fromLatin1(c.name) + QStringLiteral("Note"));
    note->setStyleSheet(QStringLiteral("color: #555555"));
    note->setGeometry(116, top + 24, 350, 18);
    *c.button = button;
    top += 66;
    ++index;
  }
  // The radio buttons share this parent, so they are mutually exclusive. Checking repair
  // guarantees that one mode is always chosen.
  repair->setChecked(true);
  back = add_button("Back", qtext(u"上一步"), 220);
  next = add_button("Next", qtext(u"下一步"), 310);
  cancel = add_button("Cancel", qtext(u"取消"), 400);
  forward = next;
}

TForm5::TForm5() : setup_page("TForm5", true) {
  add_title(product(), qtext(u"安装路径选择"));
  auto* label = new QLabel(qtext(u"请选择安装路径:"), this);
  label->setObjectName(QStringLiteral("FolderLabel"));
  label->setGeometry(40, 110, 300, 20);
  folder = new QLineEdit(this);
  folder->setObjectName(QStringLiteral("Folder"));
  folder->setGeometry(40, 136, 322, 25);
  // Browse is created directly instead of through add_button because it sits beside the field, not
  // in the bottom row.
  browse = new QPushButton(qtext(u"浏览"), this);
  browse->setObjectName(QStringLiteral("Browse"));
  browse->setGeometry(372, 136, kButtonWidth, kButtonHeight);
  back = add_button("Back", qtext(u"上一步"), 220);
  next = add_button("Next", qtext(u"下一步"), 310);
  cancel = add_button("Cancel", qtext(u"取消"), 400);
  forward = next;
}

TForm1::TForm1() : setup_page("TForm1", true) {
  add_title(qtext(u"正在安装应用程序"), qtext(u"感谢您使用 ") + product());
  step_text = new QLabel(this);
  step_text->setObjectName(QStringLiteral("StepText"));
  step_text->setGeometry(40, 120, 408, 20);
  bar = new QProgressBar(this);
  bar->setObjectName(QStringLiteral("ProgressBar"));
  // The bar takes positions 0 to 100 and hides its percentage text.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setGeometry(40, 146, 408, 20);
  // This page sets no forward button, so forward stays nullptr here.
  pause = add_button("Pause", kPauseCaption, 310);
  exit = add_button("Exit", qtext(u"退出"), 400);
  timer = new QTimer(this);
  // The timer gets its 200 ms interval but is not started here.
  timer->setInterval(200);
}

TForm6::TForm6() : setup_page("TForm6", true) {
  add_title(qtext(u"正在安装应用程序"), qtext(u"程序已安装完成,祝您使用愉快!"));
  auto* note = new QLabel(qtext(u"程序已安装完毕!\r\n您将可以在Outlook中可以找到Qumo的功能列表,如下:"), this);
  note->setObjectName(QStringLiteral("Note"));
  note->setGeometry(20, 62, 450, 36);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("MenuPicture"));
  // The 210x166 picture sits in a 212x168 label, leaving one pixel on each side for the box frame.
  picture->setPixmap(addin_menu_picture(210, 166));
  picture->setFrameShape(QFrame::Box);
  picture->setGeometry(20, 100, 212, 168);
  run_mail_client = new QCheckBox(qtext(u"完成后运行Outlook"), this);
  run_mail_client->setObjectName(QStringLiteral("RunMailClient"));
  // Both finish options start checked.
  run_mail_client->setChecked(true);
  run_mail_client->setGeometry(250, 150, 224, 22);
  start_page = new QCheckBox(qtext(u"将") + QString::fromLatin1(kWebDomain) + qtext(u" 设为主页"), this);
  start_page->setObjectName(QStringLiteral("StartPage"));
  start_page->setChecked(true);
  start_page->setGeometry(250, 180, 224, 22);
  // Done is the only button and takes the cancel position at x 400.
  done = add_button("Done", kDoneCaption, 400);
  forward = done;
}

}  // namespace qm::setup
