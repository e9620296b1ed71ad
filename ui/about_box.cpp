#include "about_box.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "artwork.h"
#include "language_text.h"
#include "web_host.h"
#include "win32/shell.h"

namespace qm::ui {

namespace {

// The link: blue, underlined, a hand cursor; a click opens the address in
// the default browser.
class link_label : public QLabel {
 public:
  explicit link_label(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    setPalette(blue);
  }

 protected:
  // The base handler runs first. The address opens only for a left-button release inside the
  // label, so a press dragged off the link does nothing. The label's shown text itself is the
  // target handed to ShellExecuteA.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const std::string address = text().toStdString();
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
};

}  // namespace

QString TAboutBox::home_page() { return QString::fromStdString("http://" + web_host().authority()); }

TAboutBox::TAboutBox() : qumo_form("AboutBox", 298, 213, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  auto* panel = new QFrame(client());
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 281, 161);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setGeometry(8, 16, 64, 64);
  icon->setPixmap(artwork::logo(64, 64));

  auto* product = new QLabel(panel);
  product->setObjectName("ProductName");
  product->setGeometry(80, 16, 193, 22);
  product->setFont(pixel_font(16, true));

  auto* version = new QLabel(panel);
  version->setObjectName("Version");
  version->setGeometry(80, 40, 193, 20);
  version->setFont(pixel_font(15, true));

  auto* copyright = new QLabel(panel);
  copyright->setObjectName("StaticText1");
  copyright->setGeometry(8, 95, 265, 33);
  copyright->setAlignment(Qt::AlignCenter);

  auto* link = new link_label(panel);
  link->setObjectName("Label1");
  link->move(88, 130);

  ok_ = new QPushButton(QStringLiteral("OK"), client());
  ok_->setObjectName("OKButton");
  ok_->setGeometry(111, 180, 75, 25);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] { hide(); });

  setWindowTitle(QStringLiteral("Qumo 2008"));
  product->setText(QString::fromUtf8("Qumo 2008 正式版"));
  version->setText(QStringLiteral("build 2008-03-14"));
  QString copyright_text = ui_text(98);
  // CR LF line ends become LF, so the label breaks each line once.
  copyright_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  copyright->setText(copyright_text);
  link->setText(home_page());
  // The link was only moved, never sized. adjustSize fits it to the address, so the rect() test on
  // release covers just the text.
  link->adjustSize();
  finish_construction();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // Return and Enter go through the OK button's click, the same path as a mouse click. Keys other
  // than these and Escape go to the base form.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    ok_->click();
  } else if (event->key() == Qt::Key_Escape) {
    hide();
  } else {
    qumo_form::keyPressEvent(event);
  }
}

}  // namespace qm::ui
