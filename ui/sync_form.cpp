/*
 * Builds the fixed-layout progress window and drives two 10 ms timers: the tip timer scrolls a
 * tip, chosen by the clock, leftward through a white strip each time the program shows the window,
 * and the close timer counts to kCloseDelay after finish_run before hiding the window and waiting
 * for the bar worker. The bar image is moved by bar_animation; the form only places it at the
 * start and at the full position at the finish. start_run cancels a pending close, so a run that
 * begins during the countdown keeps the window open.
 */
#include "sync_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include "artwork.h"
#include "language_text.h"
#include "status_panels.h"
#include "win32/thread.h"

namespace qm::ui {

namespace {

// Tips are the five text rows kTipFirst to kTipFirst + 4; showEvent picks one of them.
constexpr int kTipFirst = 130;
constexpr int kTipCount = 5;

QWidget* white_panel(QWidget* parent, const char* name, QRect geometry) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  panel->setGeometry(geometry);
  // Without auto-fill the white palette colour would not be painted behind the children.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  panel->setPalette(palette);
  return panel;
}

// A one-pixel border drawn over a panel's children (the bar image moves
// under it).
class panel_border : public QWidget {
 public:
  explicit panel_border(QWidget* panel) : QWidget(panel) {
    // The border lies on top of the panel's children, so it lets mouse events through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(panel->rect());
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(0x9A, 0xA4, 0xB0));
    // The rect is shrunk by one pixel on the right and bottom because a one-pixel drawRect outline
    // reaches one pixel past the rect's width and height.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// A heading of the tool bar: at least its Part's width, wider when its text
// needs it.
QLabel* heading(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

class divider : public QWidget {
 public:
  explicit divider(QWidget* parent) : QWidget(parent) { setFixedWidth(2); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(0xB8, 0xBE, 0xC6));
    // A dark line with a white line one pixel to its right makes an etched separator, inset three
    // pixels at each end.
    painter.drawLine(0, 3, 0, height() - 4);
    painter.setPen(Qt::white);
    painter.drawLine(1, 3, 1, height() - 4);
  }
};

}  // namespace

TSyncForm::TSyncForm()
    : qumo_form("SyncForm", 359, 169, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QString::fromUtf8("正在同步..."));
  QWidget* area = client();
  area->setAutoFillBackground(true);
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
  area->setPalette(palette);

  title_ = new QLabel(area);
  title_->setObjectName("Label3");
  title_->setGeometry(16, 16, 257, 25);
  title_->setFont(pixel_font(21, true));
  QPalette title_palette = title_->palette();
  title_palette.setColor(QPalette::WindowText, QColor(0x3C, 0x9A, 0xE8));
  title_->setPalette(title_palette);

  logo_ = new QLabel(area);
  logo_->setObjectName("Image3");
  logo_->setGeometry(280, 16, 65, 56);
  logo_->setPixmap(artwork::logo(65, 56));

  tip_panel_ = white_panel(area, "Panel1", QRect(24, 40, 241, 22));
  tip_ = new QLabel(tip_panel_);
  tip_->setObjectName("Label2");
  tip_->setFont(pixel_font(12, false));
  QPalette tip_palette = tip_->palette();
  tip_palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  tip_->setPalette(tip_palette);
  tip_->move(0, 3);

  bar_panel_ = white_panel(area, "Panel2", QRect(8, 64, 260, 17));
  bar_image_ = new QLabel(bar_panel_);
  bar_image_->setObjectName("Image1");
  // The 520-pixel bar image starts wholly left of the 260-pixel panel, so none of it shows until
  // it moves.
  bar_image_->setGeometry(-520, 2, 520, 13);
  bar_image_->setPixmap(artwork::bar(520, 13));
  // Created after the bar image and raised, so it is stacked above the image as it moves.
  new panel_border(bar_panel_);
  // bar_animation gets the label it moves; the form owns it until destruction and stops it in
  // close_tick.
  bar_ = std::make_unique<bar_animation>(bar_image_);

  auto* tool_bar = new QWidget(area);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setGeometry(0, 88, 361, 21);
  auto* headings = new QHBoxLayout(tool_bar);
  headings->setContentsMargins(0, 0, 0, 0);
  headings->setSpacing(0);
  heading_network_ = heading(tool_bar, "StaticText2");
  heading_local_ = heading(tool_bar, "StaticText3");
  heading_server_ = heading(tool_bar, "StaticText4");
  headings->addWidget(heading_network_);
  headings->addWidget(new divider(tool_bar));
  headings->addWidget(heading_local_);
  headings->addWidget(new divider(tool_bar));
  headings->addWidget(heading_server_);
  headings->addStretch(1);

  receiving_ = new QLabel(area);
  receiving_->setObjectName("netimg1");
  receiving_->setGeometry(24, 120, 20, 20);
  receiving_->setPixmap(artwork::receiving(20));
  receiving_->hide();
  sending_ = new QLabel(area);
  sending_->setObjectName("netimg2");
  // Both indicators share one spot; set_network shows exactly one of them.
  sending_->setGeometry(24, 120, 20, 20);
  sending_->setPixmap(artwork::sending(20));
  sending_->hide();

  local_line_ = new QLabel(area);
  local_line_->setObjectName("Label7");
  local_line_->setGeometry(88, 124, 129, 13);
  server_line_ = new QLabel(area);
  server_line_->setObjectName("Label9");
  server_line_->setGeometry(216, 124, 145, 13);
  for (QLabel* line : {local_line_, server_line_}) {
    QFont bold = line->font();
    bold.setBold(true);
    line->setFont(bold);
    line->setAlignment(Qt::AlignCenter);
  }

  status_ = new status_panels(area, "StatusBar1", {55, 50});
  // Anchored to the bottom of the 169-pixel client area: y = 169 - 19 = 150.
  status_->setGeometry(0, 169 - 19, 359, 19);
  status_->set_alignment(0, Qt::AlignCenter);

  close_timer_ = new QTimer(this);
  close_timer_->setObjectName("Timer1");
  close_timer_->setInterval(10);
  connect(close_timer_, &QTimer::timeout, this, [this] { close_tick(); });
  tip_timer_ = new QTimer(this);
  tip_timer_->setObjectName("Timer2");
  tip_timer_->setInterval(10);
  connect(tip_timer_, &QTimer::timeout, this, [this] { tip_tick(); });

  apply_texts();
  finish_construction();
}

TSyncForm::~TSyncForm() = default;

void TSyncForm::apply_texts() {
  title_->setText(ui_text(148));
  setWindowTitle(ui_text(122));
  heading_network_->setText(ui_text(123));
  heading_local_->setText(ui_text(124));
  heading_server_->setText(ui_text(125));
  status_->set_text(0, ui_text(126));
  // Each heading keeps its design width unless its text plus 8 pixels of padding is wider; text
  // 100 pixels wide gives heading_network_ max(65, 108) = 108.
  const std::pair<QLabel*, int> widths[] = {{heading_network_, 65}, {heading_local_, 120}, {heading_server_, 136}};
  for (const auto& [label, width] : widths) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 8;
    label->setFixedWidth(std::max(width, needed));
  }
}

void TSyncForm::start_run() {
  // Stopping the close timer and zeroing the countdown cancels a hide still pending from the
  // previous run.
  close_timer_->stop();
  countdown_ = 0;
  bar_->start();
  status_->set_text(1, QString());
  local_line_->clear();
  server_line_->clear();
  show_window();
}

void TSyncForm::finish_run() {
  bar_->request_stop();
  // With the 520-pixel image at x = -260 its right half covers the whole 260-pixel panel, so the
  // bar shows full.
  bar_image_->move(-260, bar_image_->y());
  close_timer_->start();
}

void TSyncForm::set_status(const QString& text) { status_->set_text(1, text); }

void TSyncForm::set_content(const char* local, const char* server) {
  if (local) local_line_->setText(from_gbk(local));
  if (server) server_line_->setText(from_gbk(server));
}

void TSyncForm::set_network(int state) {
  receiving_->setVisible(state != 0);
  sending_->setVisible(state == 0);
}

void TSyncForm::showEvent(QShowEvent* event) {
  qumo_form::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore; only a show by the program
  // picks a new tip and resets the bar.
  if (event->spontaneous()) return;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  // Milliseconds modulo 5 picks a row from 130 to 134; 347 ms gives 130 + 2 = 132.
  tip_->setText(ui_text(kTipFirst + now.wMilliseconds % kTipCount));
  tip_->adjustSize();
  // The 20 pixels of trailing space count in tip_tick's test of whether the tip fits the strip.
  tip_->resize(tip_->width() + 20, tip_->height());
  // The tip starts just past the strip's right edge and scrolls in from there.
  tip_->move(tip_panel_->width(), tip_->y());
  bar_image_->move(-bar_image_->width(), bar_image_->y());
  tip_timer_->start();
}

void TSyncForm::hideEvent(QHideEvent* event) {
  qumo_form::hideEvent(event);
  // A hide from the window system, such as minimising, leaves the tip timer running.
  if (!event->spontaneous()) tip_timer_->stop();
}

// Moves the tip one pixel left per tick. A tip narrower than the strip stops at x = 0: width 120
// in the 241-pixel strip takes 241 ticks, then the timer stops. A wider tip keeps moving until its
// right edge passes 0, then jumps back to the right edge and scrolls again.
void TSyncForm::tip_tick() {
  const int left = tip_->x();
  const int panel_width = tip_panel_->width();
  if (left - 1 >= 0) {
    tip_->move(left - 1, tip_->y());
  } else if (tip_->width() < panel_width) {
    tip_->move(0, tip_->y());
    tip_timer_->stop();
  } else if (left + tip_->width() < 0) {
    tip_->move(panel_width, tip_->y());
  } else {
    tip_->move(left - 1, tip_->y());
  }
}

void TSyncForm::close_tick() {
  // Each tick adds its 10 ms, so the window hides on the 50th tick.
  countdown_ += 10;
  if (countdown_ >= kCloseDelay) {
    hide();
    close_timer_->stop();
    // The worker was told to stop at the finish and has ended by now.
    bar_->stop_and_wait();
  }
}

}  // namespace qm::ui
