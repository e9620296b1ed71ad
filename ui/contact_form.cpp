/*
 * Builds TForm9, the contact selection window, and wires it to a SelectContact that holds the
 * rows. The list is a white panel2_ clipped by panel1_, under a fixed three-column header sized
 * from SelectContact's column widths. The scroll bar, the mouse wheel, the two buttons and the
 * pop-up menu all act through SelectContact. fill hands over the add-in's list and shows the
 * window, and send asks for confirmation, sends the ticked rows, removes them and hides.
 */
#include "contact_form.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include "language_text.h"
#include "select_contact.h"
#include "win32/message_box.h"

namespace qm::ui {

namespace {

// UTF-16 literals, so the confirmation text goes straight to the wide MessageBoxW.
constexpr char16_t kConfirmText[] = u"点击确定将会对您选择的好友发一封默认的软件使用推荐信.";
constexpr char16_t kConfirmCaption[] = u"发送提示";
const QString kSelectAll = QStringLiteral("选择全部");
const QString kClearAll = QStringLiteral("取消全部");
const QString kQuit = QStringLiteral("退出");

QPushButton* make_button(QWidget* parent, const char* name, QRect geometry) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

TForm9::TForm9()
    : qumo_form("Form9", 329, 346,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  // The list: a white panel that grows with its rows inside a panel that
  // clips it; the header scrolls with the rows.
  panel1_ = new QFrame(client());
  panel1_->setObjectName("Panel1");
  panel1_->setGeometry(0, 0, 321, 321);
  panel2_ = new QFrame(panel1_);
  panel2_->setObjectName("Panel2");
  // panel2_ is 334 wide inside the 321-wide panel1_, so panel1_ clips the extra width. The scroll
  // bar at x 312 covers that right edge.
  panel2_->setGeometry(0, 0, 334, 321);
  panel2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel2_->setAutoFillBackground(true);
  QPalette white = panel2_->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel2_->setPalette(white);

  // The header gets its sections from a model. A model with zero rows and three columns gives it
  // three, and apply_texts sets their titles later.
  auto* columns = new QStandardItemModel(0, 3, this);
  header_control1_ = new QHeaderView(Qt::Horizontal, panel2_);
  header_control1_->setObjectName("HeaderControl1");
  header_control1_->setModel(columns);
  header_control1_->setSectionsClickable(false);
  header_control1_->setSectionResizeMode(QHeaderView::Fixed);
  header_control1_->setDefaultAlignment(Qt::AlignCenter);
  // The section widths come from SelectContact, so the header and the rows line up.
  for (int i = 0; i < 3; ++i) header_control1_->resizeSection(i, SelectContact::kColumnWidths[i]);
  header_control1_->setGeometry(2, 2, 330, 20);

  scroll_bar1_ = new QScrollBar(Qt::Vertical, client());
  scroll_bar1_->setObjectName("ScrollBar1");
  scroll_bar1_->setGeometry(312, 0, 16, 321);
  scroll_bar1_->setRange(0, 0);
  // The page step is one list height and the single step one row, so a click in the trough moves a
  // whole list height.
  scroll_bar1_->setPageStep(SelectContact::kListHeight);
  scroll_bar1_->setSingleStep(SelectContact::kRowStep);

  select_contact_ = std::make_unique<SelectContact>(panel2_, scroll_bar1_);
  // Every value change, whether from a drag, a click or the wheel filter, scrolls the rows through
  // scroll_to.
  connect(scroll_bar1_, &QScrollBar::valueChanged, this, [this](int value) { select_contact_->scroll_to(value); });

  button3_ = make_button(client(), "Button3", QRect(56, 323, 70, 22));
  button1_ = make_button(client(), "Button1", QRect(184, 323, 68, 22));
  button2_ = make_button(client(), "Button2", QRect(256, 323, 68, 22));
  button1_->setText(kSelectAll);
  button2_->setText(kClearAll);
  connect(button3_, &QPushButton::clicked, this, [this] { send(); });
  connect(button1_, &QPushButton::clicked, this, [this] { select_contact_->tick_all(true); });
  connect(button2_, &QPushButton::clicked, this, [this] { select_contact_->tick_all(false); });

  popup_ = new QMenu(panel2_);
  popup_->setObjectName("PopupMenu1");
  n1_ = popup_->addAction(kSelectAll, this, [this] { select_contact_->tick_all(true); });
  n1_->setObjectName("N1");
  n2_ = popup_->addAction(kClearAll, this, [this] { select_contact_->tick_all(false); });
  n2_->setObjectName("N2");
  popup_->addSeparator();
  n3_ = popup_->addAction(kQuit, this, [this] { hide(); });
  n3_->setObjectName("N3");
  // A right-click on the list pops popup_ up at the cursor, mapped from panel2_ coordinates to the
  // screen.
  panel2_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(panel2_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(panel2_->mapToGlobal(at)); });

  // The wheel over the list moves the scroll bar.
  panel1_->installEventFilter(this);
  // Both panels are watched, so a wheel turn over either of them scrolls the list.
  panel2_->installEventFilter(this);

  apply_texts();
  finish_construction();
}

TForm9::~TForm9() = default;

void TForm9::apply_texts() {
  setWindowTitle(ui_text(121));
  // The static_cast holds because the constructor gave the header a QStandardItemModel.
  auto* columns = static_cast<QStandardItemModel*>(header_control1_->model());
  columns->setHeaderData(0, Qt::Horizontal, ui_text(9));
  columns->setHeaderData(1, Qt::Horizontal, QStringLiteral("Email"));
  columns->setHeaderData(2, Qt::Horizontal, ui_text(12));
  button3_->setText(ui_text(12));
}

void TForm9::fill(const contact_list* list) {
  select_contact_->fill(list);
  show_window();
}

void TForm9::send() {
  const int answer = MessageBoxW(nullptr, kConfirmText,
                                 kConfirmCaption, MB_OKCANCEL);
  // Cancel, or closing the box, leaves the ticks and the rows as they are.
  if (answer != IDOK) return;
  select_contact_->send_selection();
  // send_selection runs first, so it still sees the rows that remove_rows then takes away.
  select_contact_->remove_rows();
  hide();
}

bool TForm9::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == panel1_ || watched == panel2_) && event->type() == QEvent::Wheel) {
    // angleDelta counts 120 per wheel notch, and each notch moves three row steps. One notch up
    // lowers the value by 3 * kRowStep. A fine-grained delta below 120 divides to 0, and that
    // wheel event is swallowed without scrolling.
    const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    scroll_bar1_->setValue(scroll_bar1_->value() - steps * 3 * SelectContact::kRowStep);
    // Returning true keeps the wheel event from reaching the panels themselves.
    return true;
  }
  return qumo_form::eventFilter(watched, event);
}

}  // namespace qm::ui
