/*
 * Builds the settings dialog from fixed-position controls on four tab pages and fills it from the
 * settings record the add-in hands over. On save, the screen is written back into that record; to
 * start a run, it goes into a fresh record. fill binds the record through set_current_settings,
 * and save_and_exit later edits whatever that binding returns. Texts are held as GBK bytes in
 * fixed char fields, kept within each field's size by store_text and the entries' validators. The
 * link label and the entries route clicks and Tab keys through eventFilter.
 */
#include "settings_form.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstring>
#include <string>

#include "artwork.h"
#include "current_settings.h"
#include "form_library.h"
#include "gbk_text.h"
#include "language_text.h"
#include "qm_service_defaults.h"
#include "qm_text_field.h"
#include "qumo_register.h"
#include "web_host.h"
#include "win32/shell.h"

namespace qm::ui {

namespace {

constexpr char kOptionsKey[] = "Software\\Qumo\\Office Outlook";

// Every entry holds at most what its field of the record can keep with
// its terminator.
constexpr std::size_t kAccountBytes = sizeof(account_settings::user) - 1;
constexpr std::size_t kPasswordBytes = sizeof(account_settings::password) - 1;
constexpr std::size_t kAddressBytes = sizeof(account_settings::address) - 1;
constexpr std::size_t kDatabaseBytes = sizeof(account_settings::contacts_database) - 1;

template <std::size_t N>
QString field_text(const char (&field)[N]) {
  // The field's bytes are taken through text_field and converted from GBK for display.
  return from_gbk(std::string(text_field(field)).c_str());
}

// The entry's text into its field, whole characters only: a text that does
// not fit loses characters at its end, never half of one.
template <std::size_t N>
void store_text(char (&field)[N], const QLineEdit* edit) {
  QString text = edit->text();
  std::string bytes = to_gbk(text);
  // Drops one character at a time until the GBK form fits. With N = 5, "ab" plus two two-byte
  // characters needs 6 bytes, so the last character goes and 4 bytes are stored.
  while (bytes.size() > N - 1) {
    text.chop(1);
    bytes = to_gbk(text);
  }
  copy_text_field(field, bytes);
}

// The example address: the synchronisation host with its port (80 unless
// the host names another) and the path "/sync".
QString example_address() {
  std::string host = QM_SYNC_HOST;
  // Keeps the host up to its last colon: "h:8080" becomes "h", and a host with no colon stays
  // whole. The port shown then comes from qm_port_of_host.
  host = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  return QString::fromLatin1("http://%1:%2/sync").arg(QString::fromStdString(host)).arg(qm_port_of_host(QM_SYNC_HOST));
}

QLabel* make_label(QWidget* parent, const char* name, QRect geometry, Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  // Every label gets vertical centring; make_hint replaces it with top alignment for wrapped text.
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

QLabel* make_heading(QWidget* parent, const char* name) {
  QLabel* heading = make_label(parent, name, QRect(12, 10, 380, 18));
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  return heading;
}

QLabel* make_hint(QWidget* parent, const char* name) {
  QLabel* hint = make_label(parent, name, QRect(24, 32, 376, 38), Qt::AlignLeft);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setWordWrap(true);
  hint->setStyleSheet("color: #505050;");
  return hint;
}

QLineEdit* make_edit(QWidget* parent, const char* name, QRect geometry, std::size_t max_bytes) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  // A text never has more characters than bytes, so this character cap never refuses what the byte
  // limit allows; the validator is handed the same byte count.
  edit->setMaxLength(static_cast<int>(max_bytes));
  edit->setValidator(new gbk_length_validator(max_bytes, edit));
  return edit;
}

QCheckBox* make_check(QWidget* parent, const char* name, QRect geometry) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  return box;
}

// A line of text as shown: the language table's texts break lines with
// "\r\n".
QString shown(int row) { return ui_text(row).remove(QLatin1Char('\r')); }

}  // namespace

TForm2::TForm2()
    : qumo_form("Form2", 432, 326,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  build_header();

  page_control1_ = new QTabWidget(client());
  page_control1_->setObjectName("PageControl1");
  page_control1_->setGeometry(8, 60, 416, 228);
  page_control1_->setDocumentMode(true);
  page_control1_->setAutoFillBackground(false);
  static const char* const kSheets[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
  for (int i = 0; i < 4; ++i) {
    // Made without a parent: addTab gives the tab widget ownership of each page.
    tab_sheet_[i] = new QWidget;
    tab_sheet_[i]->setObjectName(kSheets[i]);
    tab_sheet_[i]->setAutoFillBackground(true);
    // With auto fill on, each page is painted in the palette's base colour behind its controls.
    tab_sheet_[i]->setBackgroundRole(QPalette::Base);
    page_control1_->addTab(tab_sheet_[i], QString());
  }
  build_user_tab(tab_sheet_[0]);
  build_network_tab(tab_sheet_[1]);
  build_database_tab(tab_sheet_[2]);
  build_mode_tab(tab_sheet_[3]);
  page_control1_->setCurrentIndex(0);

  button2_ = new QPushButton(client());
  button2_->setObjectName("Button2");
  button2_->setGeometry(256, 296, 80, 24);
  button1_ = new QPushButton(client());
  button1_->setObjectName("Button1");
  button1_->setGeometry(344, 296, 80, 24);
  // Button2 saves and hides the dialog; Button1 starts a run from what is on screen without
  // saving.
  connect(button2_, &QPushButton::clicked, this, [this] { save_and_exit(); });
  connect(button1_, &QPushButton::clicked, this, [this] { begin(); });

  // Texts come before finish_construction, which styles every control; place_link comes after it
  // because it measures the styled text.
  apply_texts();
  finish_construction();
  place_link();
}

// The link follows its question, 2 pixels right of the question's text
// (measured once the controls have their final style).
void TForm2::place_link() {
  // For example, a 150-pixel question at x 24 becomes 152 wide, and the link starts at 24 + 152 +
  // 2 = 178.
  const int question = static_text2_->fontMetrics().horizontalAdvance(static_text2_->text()) + 2;
  static_text2_->resize(question, static_text2_->height());
  const int link = static_text3_->fontMetrics().horizontalAdvance(static_text3_->text()) + 4;
  static_text3_->setGeometry(static_text2_->x() + question + 2, static_text2_->y(), link, static_text2_->height());
}

void TForm2::build_header() {
  image1_ = new QLabel(client());
  image1_->setObjectName("Image1");
  image1_->setGeometry(12, 8, 40, 40);
  image1_->setPixmap(artwork::logo(40, 40));

  label8_ = make_label(client(), "Label8", QRect(62, 8, 360, 22));
  label8_->setFont(pixel_font(15, true));

  static_text23_ = make_label(client(), "StaticText23", QRect(62, 30, 360, 18), Qt::AlignRight);

  // The separator: an etched line across the window.
  image2_ = new QLabel(client());
  image2_->setObjectName("Image2");
  image2_->setGeometry(0, 52, 432, 2);
  // A white 432 x 2 pixmap with the grey line on its top row only; the second row stays white.
  QPixmap line(432, 2);
  line.fill(Qt::white);
  QPainter painter(&line);
  painter.setPen(QColor(0xC8, 0xCC, 0xD2));
  painter.drawLine(0, 0, 431, 0);
  painter.end();
  image2_->setPixmap(line);
}

void TForm2::build_user_tab(QWidget* page) {
  label1_ = make_heading(page, "Label1");
  static_text2_ = make_label(page, "StaticText2", QRect(24, 36, 200, 18));
  static_text3_ = make_label(page, "StaticText3", QRect(226, 36, 60, 18));
  static_text3_->setCursor(Qt::PointingHandCursor);
  static_text3_->setStyleSheet("color: #0000FF; text-decoration: underline;");
  // The filter turns a left click on this label into open_registration.
  static_text3_->installEventFilter(this);

  static_text4_ = make_label(page, "StaticText4", QRect(24, 72, 80, 22), Qt::AlignRight);
  edit1_ = make_edit(page, "Edit1", QRect(112, 72, 180, 22), kAccountBytes);
  static_text5_ = make_label(page, "StaticText5", QRect(24, 104, 80, 22), Qt::AlignRight);
  edit2_ = make_edit(page, "Edit2", QRect(112, 104, 180, 22), kPasswordBytes);
  edit2_->setEchoMode(QLineEdit::Password);

  // The box sits right of its caption, lined up under the entries.
  check_box1_ = make_check(page, "CheckBox1", QRect(24, 136, 100, 22));
  // Right-to-left puts the caption first and the box after it.
  check_box1_->setLayoutDirection(Qt::RightToLeft);

  // Filtered so that Tab cycles among these three controls only.
  for (QWidget* w : {static_cast<QWidget*>(edit1_), static_cast<QWidget*>(edit2_), static_cast<QWidget*>(check_box1_)}) {
    w->installEventFilter(this);
  }
}

void TForm2::build_network_tab(QWidget* page) {
  label2_ = make_heading(page, "Label2");
  static_text8_ = make_hint(page, "StaticText8");
  static_text1_ = make_label(page, "StaticText1", QRect(24, 88, 70, 22));
  edit3_ = make_edit(page, "Edit3", QRect(100, 88, 296, 22), kAddressBytes);
  // The address is shown but cannot be edited; save_and_exit and begin still copy it into their
  // records.
  edit3_->setEnabled(false);
  label5_ = make_label(page, "Label5", QRect(24, 120, 70, 18));
  label6_ = make_label(page, "Label6", QRect(100, 120, 296, 18));
  label6_->setText(example_address());
}

void TForm2::build_database_tab(QWidget* page) {
  label3_ = make_heading(page, "Label3");
  static_text12_ = make_hint(page, "StaticText12");
  static_text16_ = make_label(page, "StaticText16", QRect(24, 82, 70, 22));
  static_text17_ = make_label(page, "StaticText17", QRect(24, 112, 70, 22));
  static_text18_ = make_label(page, "StaticText18", QRect(24, 142, 70, 22));
  edit5_ = make_edit(page, "Edit5", QRect(100, 82, 160, 22), kDatabaseBytes);
  edit6_ = make_edit(page, "Edit6", QRect(100, 112, 160, 22), kDatabaseBytes);
  edit7_ = make_edit(page, "Edit7", QRect(100, 142, 160, 22), kDatabaseBytes);
  check_box2_ = make_check(page, "CheckBox2", QRect(272, 84, 18, 18));
  check_box3_ = make_check(page, "CheckBox3", QRect(272, 114, 18, 18));
  check_box4_ = make_check(page, "CheckBox4", QRect(272, 144, 18, 18));
  // The database names are read-only, and all three kinds start ticked until fill reads a record.
  for (QLineEdit* edit : {edit5_, edit6_, edit7_}) edit->setEnabled(false);
  for (QCheckBox* box : {check_box2_, check_box3_, check_box4_}) box->setChecked(true);
}

void TForm2::build_mode_tab(QWidget* page) {
  label4_ = make_heading(page, "Label4");
  static_text20_ = make_hint(page, "StaticText20");
  static_text19_ = make_label(page, "StaticText19", QRect(24, 84, 80, 22));
  radio_button1_ = new QRadioButton(page);
  radio_button1_->setObjectName("RadioButton1");
  radio_button1_->setGeometry(112, 84, 200, 22);
  // The first mode stays chosen when no record sets 200 or 201.
  radio_button1_->setChecked(true);
  radio_button2_ = new QRadioButton(page);
  radio_button2_->setObjectName("RadioButton2");
  radio_button2_->setGeometry(112, 112, 200, 22);
}

void TForm2::apply_texts() {
  setWindowTitle(ui_text(99));
  label8_->setText(ui_text(99));
  static_text23_->setText(ui_text(100));
  // The four tab captions come from four consecutive rows of the language table.
  for (int i = 0; i < 4; ++i) page_control1_->setTabText(i, ui_text(4 + i));
  button2_->setText(ui_text(101));
  button1_->setText(ui_text(102));

  label1_->setText(ui_text(103));
  static_text2_->setText(ui_text(104));
  static_text3_->setText(ui_text(8));
  static_text4_->setText(ui_text(105));
  static_text5_->setText(ui_text(106));
  check_box1_->setText(ui_text(107));

  label2_->setText(ui_text(108));
  static_text8_->setText(shown(109));
  static_text1_->setText(ui_text(110));
  label5_->setText(ui_text(111));

  label3_->setText(ui_text(112));
  static_text12_->setText(shown(113));
  static_text16_->setText(ui_text(9));
  static_text17_->setText(ui_text(10));
  static_text18_->setText(ui_text(11));

  label4_->setText(ui_text(114));
  static_text20_->setText(shown(115));
  static_text19_->setText(ui_text(116));
  radio_button1_->setText(ui_text(117));
  radio_button2_->setText(ui_text(118));

  // Buttons with captions take the width of their caption, so a click
  // anywhere on them counts.
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(check_box1_),
                                  static_cast<QAbstractButton*>(radio_button1_),
                                  static_cast<QAbstractButton*>(radio_button2_)}) {
    button->resize(button->sizeHint().width(), button->height());
  }
}

void TForm2::fill(account_settings* record) {
  // The window is shown before the null test, so a null record still brings it up unchanged.
  show_window();
  // A null record shows the dialog as it was, still bound to the record
  // handed over before.
  if (!record) return;
  // Binds the record so save_and_exit later writes into this same one.
  set_current_settings(record);
  // Credentials are shown only when auto_save is set; otherwise the entries and the box are
  // emptied, so nothing from an earlier record stays on screen.
  if (record->auto_save) {
    edit1_->setText(field_text(record->user));
    edit2_->setText(field_text(record->password));
    check_box1_->setChecked(true);
  } else {
    edit1_->clear();
    edit2_->clear();
    check_box1_->setChecked(false);
  }
  edit3_->setText(field_text(record->address));
  edit5_->setText(field_text(record->contacts_database));
  edit6_->setText(field_text(record->calendar_database));
  edit7_->setText(field_text(record->tasks_database));
  // Only 200 and 201 change the radio buttons; any other value leaves the choice as it was.
  if (record->sync_mode == 200) radio_button1_->setChecked(true);
  if (record->sync_mode == 201) radio_button2_->setChecked(true);
  check_box2_->setChecked(record->sync_contacts != 0);
  check_box3_->setChecked(record->sync_calendar != 0);
  check_box4_->setChecked(record->sync_tasks != 0);
}

std::uint32_t TForm2::mode_on_screen(std::uint32_t otherwise) const {
  // The two radio buttons share a parent and exclude each other, so at most one holds.
  // save_and_exit passes the record's own mode as the fallback, and begin passes 0.
  if (radio_button1_->isChecked()) return 200;
  if (radio_button2_->isChecked()) return 201;
  return otherwise;
}

void TForm2::save_and_exit() {
  qumo_register registry;
  // If the open fails, the registry calls below return 0 and change nothing.
  registry.open(kOptionsKey, HKEY_CURRENT_USER);
  account_settings* record = current_settings();
  // Ticked: the whole screen goes into the bound record, which is handed to save_settings when the
  // add-in supplied it; this path writes nothing to the registry.
  if (check_box1_->isChecked()) {
    if (record) {
      record->auto_save = 1;
      store_text(record->user, edit1_);
      store_text(record->password, edit2_);
      store_text(record->address, edit3_);
      store_text(record->contacts_database, edit5_);
      store_text(record->calendar_database, edit6_);
      store_text(record->tasks_database, edit7_);
      record->sync_mode = mode_on_screen(record->sync_mode);
      record->sync_contacts = check_box2_->isChecked() ? 1 : 0;
      record->sync_calendar = check_box3_->isChecked() ? 1 : 0;
      record->sync_tasks = check_box4_->isChecked() ? 1 : 0;
      if (callbacks().save_settings) callbacks().save_settings(record);
    }
  } else {
    // Unticked: only the credentials are cleared, from the screen, the record and the registry
    // values User and Pass, and AutoSave is set to 0. The other entries are not copied into the
    // record.
    edit1_->clear();
    edit2_->clear();
    check_box1_->setChecked(false);
    if (record) {
      record->auto_save = 0;
      copy_text_field(record->user, "");
      copy_text_field(record->password, "");
    }
    registry.remove("User");
    registry.remove("Pass");
    registry.write_dword("AutoSave", 0);
  }
  registry.close();
  // Both paths end by hiding, so the entries stay for the next show.
  hide();
}

void TForm2::begin() {
  account_settings record;
  // Zeroed first, so every field the screen does not set, and each text's terminator, starts as
  // zero.
  std::memset(&record, 0, sizeof record);
  store_text(record.user, edit1_);
  store_text(record.password, edit2_);
  store_text(record.address, edit3_);
  store_text(record.contacts_database, edit5_);
  store_text(record.calendar_database, edit6_);
  store_text(record.tasks_database, edit7_);
  record.sync_contacts = check_box2_->isChecked() ? 1 : 0;
  record.sync_calendar = check_box3_->isChecked() ? 1 : 0;
  record.sync_tasks = check_box4_->isChecked() ? 1 : 0;
  record.sync_mode = mode_on_screen(0);
  // The record lives in this stack frame, so the pointer is valid only for the duration of the
  // callback.
  if (callbacks().start_run) callbacks().start_run(RUN_TWO_WAY, &record);
}

QByteArray TForm2::registration_url() {
  return QByteArray::fromStdString("http://" + web_host().authority() + "/register.htm");
}

void TForm2::open_registration() {
  const QByteArray url = registration_url();
  // The URL goes to the shell's "open" verb, which hands it to whatever handles http links.
  ShellExecuteA(nullptr, "open", url.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm2::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  // Paints the whole form white beneath its controls.
  painter.fillRect(rect(), Qt::white);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == static_text3_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button release inside the label opens the page; pressing and then dragging off
    // it does not.
    if (mouse->button() == Qt::LeftButton && static_text3_->rect().contains(mouse->position().toPoint())) {
      open_registration();
      return true;
    }
  }
  // Only a plain Tab is taken; Shift+Tab and other keys go on to the default handling.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    QWidget* next = nullptr;
    if (watched == edit1_) next = edit2_;
    if (watched == edit2_) next = check_box1_;
    // From the box, focus wraps back to the account entry.
    if (watched == check_box1_) next = edit1_;
    if (next) {
      next->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return qumo_form::eventFilter(watched, event);
}

}  // namespace qm::ui
