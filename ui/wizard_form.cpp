/*
 * TForm4 is the first-use wizard: eight white panels over one client area, of which show_page
 * shows one at a time, with four step labels on the left whose icons mark progress. The pages run
 * welcome (0), terms (1), registration (2), account (3), backup (4) and restore (5), with done
 * pages 6 and 7; kClosePage hides the window. Registration checks its entries as they are typed,
 * sends the request through client1_ and handles the reply in registration_finished, which fills
 * the account page and passes the new record to callbacks().registration_done. Backup and restore
 * start through callbacks().start_run, are followed through set_bar and end in run_finished. The
 * tbar helpers exist only between open_wizard and close_wizard or closeEvent, so every bar move
 * checks for them and otherwise moves the image itself.
 */
#include "wizard_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

#include "artwork.h"
#include "form_library.h"
#include "gbk_text.h"
#include "language_text.h"
#include "qm_text_field.h"
#include "qumo_register.h"
#include "registration_client.h"
#include "settings_form.h"
#include "registration_request.h"
#include "tbar.h"
#include "terms_of_use.h"
#include "time_zones.h"
#include "web_host.h"
#include "win32/message_box.h"
#include "wizard_artwork.h"

namespace qm::ui {

namespace {

// The key under HKEY_CURRENT_USER where last_sync_line looks for the LastSyncTime value.
constexpr char kOptionsKey[] = "Software\\Qumo\\Office Outlook";

constexpr char16_t kCaption[] = u"初次使用向导";
constexpr char16_t kHint[] = u"提示";
constexpr char16_t kEmailWrong[] = u"Email格式错误!\r\n请认真填写.";
constexpr char16_t kPasswordShort[] = u"密码长度不足6位!";
constexpr char16_t kConfirmationWrong[] = u"确认密码错误!\r\n请重新填写.";
constexpr char16_t kRegistrationFailed[] = u"帐号申请失败!";
constexpr char16_t kRegistrationTimedOut[] = u"帐号申请失败!\r\n网络超时,请检查网络是否正常!";
constexpr char16_t kNetworkError[] = u"网络链接错误!请检查网络链接是否正常.";
constexpr char16_t kNetworkErrorCaption[] = u"网络错误";
constexpr char16_t kRegistered[] = u"注册成功!\r\n请牢记:";
constexpr char16_t kAccountEmpty[] = u"帐号和密码不能为空!";

const QColor kHeaderBand(61, 113, 192);
const QColor kValid(0, 204, 0);
const QColor kEntry(115, 160, 214);
const QColor kWrong(255, 104, 104);

// The height of the blue band paintEvent fills, which is also the height of the header logo
// pixmap.
constexpr int kBandHeight = 75;
constexpr int kIconSize = 25;

// Every entry the record keeps fits its field with its terminator.
constexpr std::size_t kAccountBytes = sizeof(account_settings::user) - 1;
constexpr std::size_t kPasswordBytes = sizeof(account_settings::password) - 1;

// The wizard's fixed texts (this file is UTF-8).
QString T(const char* text) { return QString::fromUtf8(text); }

// Shows a blocking box with no owner window. On Windows char16_t and wchar_t are both 16-bit
// UTF-16 units, so the cast hands the text over as it is.
void message(const char16_t* text, const char16_t* caption, UINT type) {
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text), reinterpret_cast<LPCWSTR>(caption), type);
}

// A null name leaves the label without an object name; only named labels can be found later by
// objectName.
QLabel* make_label(QWidget* parent, const char* name, QRect geometry, const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(name);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QLabel* make_heading(QWidget* parent, const QString& text) {
  QLabel* heading = make_label(parent, nullptr, QRect(16, 12, 409, 24), text);
  heading->setFont(pixel_font(15, true));
  heading->setStyleSheet("color: #24508F;");
  return heading;
}

QPushButton* make_button(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

QLineEdit* make_edit(QWidget* parent, const char* name, QRect geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  return edit;
}

// Sets the Base role, the background behind the typed text: kEntry for a plain entry, kValid for a
// checked one and kWrong for a failed one.
void set_entry_colour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, colour);
  edit->setPalette(palette);
}

// The bar panel: a sunken track 260 x 17 holding the 520 x 13 bar image.
QWidget* make_bar_panel(QWidget* parent, const char* panel_name, const char* bar_name, QPoint at, QLabel** bar) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(panel_name);
  panel->setGeometry(at.x(), at.y(), tbar::kPanelWidth, 17);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAutoFillBackground(true);
  panel->setStyleSheet("background: #EEF2F8;");
  *bar = new QLabel(panel);
  (*bar)->setObjectName(bar_name);
  (*bar)->setGeometry(-tbar::kImageWidth, 2, tbar::kImageWidth, 13);
  (*bar)->setPixmap(artwork::bar(tbar::kImageWidth, 13));
  return panel;
}

// A full bar, as the done pages show it.
QLabel* make_full_bar(QWidget* parent, QPoint at) {
  auto* frame = new QLabel(parent);
  frame->setGeometry(at.x(), at.y(), tbar::kPanelWidth, 17);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  auto* bar = new QLabel(frame);
  // left_edge_for(100) is 260 - 520 = -260; one pixel more keeps the full bar clear of the sunken
  // frame's left edge.
  bar->setGeometry(-tbar::kPanelWidth + 1, 2, tbar::kImageWidth, 13);
  bar->setPixmap(artwork::bar(tbar::kImageWidth, 13));
  return frame;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// Order matters here: the endpoint comes from web_host before any page exists, build_focus_rings
// reads the widget pointers every build_* call has set, and show_page(0) runs last. The tbar
// helpers are not made here but in open_wizard.
TForm4::TForm4()
    : qumo_form("Form4", 622, 376,
                Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      client1_(new registration_client(this)) {
  setWindowTitle(QString::fromUtf16(kCaption));
  client1_->setObjectName("Client1");
  const web_host_address web = web_host();
  set_registration_endpoint(web.host, web.port);

  build_header_and_steps();
  // Indexed by page number, so panel_[i] is the page show_page(i) shows.
  static const char* const kPanels[kPageCount] = {"Panel1", "Panel2", "Panel3", "Panel4",
                                                  "Panel5", "Panel6", "Panel7", "Panel8"};
  for (int i = 0; i < kPageCount; ++i) {
    panel_[i] = new QWidget(client());
    panel_[i]->setObjectName(kPanels[i]);
    // Every page has the same rectangle, so hiding all panels and showing one swaps pages in
    // place.
    panel_[i]->setGeometry(160, 80, 441, 273);
    panel_[i]->setAutoFillBackground(true);
    QPalette palette = panel_[i]->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel_[i]->setPalette(palette);
    panel_[i]->hide();
  }
  build_welcome(panel_[0]);
  build_terms(panel_[1]);
  build_registration(panel_[2]);
  build_account(panel_[3]);
  build_backup(panel_[4]);
  build_restore(panel_[5]);
  build_backup_done(panel_[6]);
  build_restore_done(panel_[7]);
  build_focus_rings();
  finish_construction();
  show_page(0);
}

TForm4::~TForm4() = default;

void TForm4::build_header_and_steps() {
  image1_ = new QLabel(client());
  image1_->setObjectName("Image1");
  image1_->setGeometry(0, 0, 260, kBandHeight);
  image1_->setPixmap(wizard_artwork::header_logo(260, kBandHeight));
  image2_ = new QLabel(client());
  image2_->setObjectName("Image2");
  image2_->setGeometry(392, 32, 230, 30);
  image2_->setPixmap(wizard_artwork::header_title(230, 30, QString::fromUtf16(kCaption)));

  static const char* const kSteps[4] = {"step1", "step2", "step3", "step4"};
  static const char* const kIcons[4] = {"img1", "img2", "img3", "img4"};
  static const char16_t* const kStepCaptions[4] = {u"注册帐号", u"设置帐号", u"备份资料", u"恢复资料"};
  // Step i sits at y = 104 + 48 i (step 3 at 200), with its hidden status icon img_[i] beside it
  // at x 112. The event filter turns a click on a step into a page change in eventFilter.
  for (int i = 0; i < 4; ++i) {
    step_[i] = new QLabel(client());
    step_[i]->setObjectName(kSteps[i]);
    step_[i]->setGeometry(32, 104 + 48 * i, 76, 25);
    step_[i]->setPixmap(wizard_artwork::step(i + 1, QString::fromUtf16(kStepCaptions[i])));
    step_[i]->setCursor(Qt::PointingHandCursor);
    step_[i]->installEventFilter(this);
    img_[i] = new QLabel(client());
    img_[i]->setObjectName(kIcons[i]);
    img_[i]->setGeometry(112, 104 + 48 * i, kIconSize, kIconSize);
    img_[i]->hide();
  }
  // image_run_ and image_succend_ stay hidden; they only hold the two icons whose pixmaps
  // mark_step copies into img_.
  image_run_ = new QLabel(client());
  image_run_->setObjectName("ImageRun");
  image_run_->setGeometry(0, 0, kIconSize, kIconSize);
  image_run_->setPixmap(wizard_artwork::step_running(kIconSize));
  image_run_->hide();
  image_succend_ = new QLabel(client());
  image_succend_->setObjectName("ImageSuccend");
  image_succend_->setGeometry(0, 0, kIconSize, kIconSize);
  image_succend_->setPixmap(wizard_artwork::step_done(kIconSize));
  image_succend_->hide();
}

void TForm4::build_welcome(QWidget* page) {
  make_heading(page, T("欢迎使用注册向导"));
  make_label(page, nullptr, QRect(16, 56, 409, 22), T("您拥有Qumo帐号吗?"));
  make_label(page, nullptr, QRect(36, 100, 250, 26), T("没有,，我需要注一个新帐号!"));
  button3_ = make_button(page, "Button3", QRect(300, 100, 100, 26), T("点击申请"));
  make_label(page, nullptr, QRect(36, 144, 250, 26), T("是的，我希望直接使用已有QM号."));
  button4_ = make_button(page, "Button4", QRect(300, 144, 100, 26), T("点击设置"));
  // Welcome page: "apply" leads to the terms, "set up" skips straight to the account page.
  connect(button3_, &QPushButton::clicked, this, [this] { show_page(1); });
  connect(button4_, &QPushButton::clicked, this, [this] { show_page(3); });
}

void TForm4::build_terms(QWidget* page) {
  make_heading(page, T("服务条款"));
  memo1_ = new QPlainTextEdit(page);
  memo1_->setObjectName("Memo1");
  memo1_->setGeometry(16, 44, 409, 182);
  memo1_->setReadOnly(true);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1_->setPlainText(terms_of_use());
  button1_ = make_button(page, "Button1", QRect(249, 236, 80, 26), T("我同意"));
  button2_ = make_button(page, "Button2", QRect(341, 236, 80, 26), T("拒绝"));
  // Agreeing opens the registration page; refusing goes back to the welcome page.
  connect(button1_, &QPushButton::clicked, this, [this] { show_page(2); });
  connect(button2_, &QPushButton::clicked, this, [this] { show_page(0); });
}

void TForm4::build_registration(QWidget* page) {
  make_heading(page, T("免费注册"));
  registration_group_ = new QGroupBox(T("注册信息"), page);
  registration_group_->setGeometry(16, 40, 409, 226);
  QWidget* g = registration_group_;
  const int label_x = 8, label_w = 72, edit_x = 86, edit_w = 150, hint_x = 244, hint_w = 160;
  // Draws a right-aligned caption in the label column; each row's edit and hint are added after
  // it.
  auto row = [&](int y, const QString& caption) {
    QLabel* label = make_label(g, nullptr, QRect(label_x, y, label_w, 22), caption);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  };
  row(24, T("联系电话:"));
  edit6_ = make_edit(g, "Edit6", QRect(edit_x, 24, edit_w, 22));
  make_label(g, nullptr, QRect(hint_x, 24, hint_w, 22), T("只作用于密码遗失后取回"))->setStyleSheet("color: #606060;");
  row(54, T("电子邮件:"));
  edit1_ = make_edit(g, "Edit1", QRect(edit_x, 54, edit_w, 22));
  label10_ = make_label(g, "Label10", QRect(hint_x, 54, hint_w, 22), T("例如: ") + "user@example.com");
  label10_->setStyleSheet("color: #606060;");
  row(84, T("设置密码:"));
  edit2_ = make_edit(g, "Edit2", QRect(edit_x, 84, edit_w, 22));
  // The limit counts characters; the validator set below also limits the encoded length the record
  // can hold.
  edit2_->setMaxLength(16);
  edit2_->setEchoMode(QLineEdit::Password);
  make_label(g, nullptr, QRect(hint_x, 84, hint_w, 22), T("密码必须6位以上"))->setStyleSheet("color: #606060;");
  row(114, T("确认密码:"));
  edit3_ = make_edit(g, "Edit3", QRect(edit_x, 114, edit_w, 22));
  edit3_->setMaxLength(16);
  edit3_->setEchoMode(QLineEdit::Password);
  // The record keeps the password: whole characters that fit its field.
  edit2_->setValidator(new gbk_length_validator(kPasswordBytes, edit2_));
  edit3_->setValidator(new gbk_length_validator(kPasswordBytes, edit3_));
  row(144, T("时区选择:"));
  combo_box1_ = new QComboBox(g);
  combo_box1_->setObjectName("ComboBox1");
  combo_box1_->setGeometry(edit_x, 144, 313, 24);
  // The items follow time_zone_at's order, so register_account maps currentIndex straight back to
  // an offset.
  for (int i = 0; i < kTimeZoneCount; ++i) combo_box1_->addItem(QString::fromUtf8(time_zone_at(i).text));
  combo_box1_->setCurrentIndex(kDefaultTimeZone);
  button5_ = make_button(g, "Button5", QRect(319, 186, 80, 26), T("注册"));
  for (QLineEdit* edit : {edit6_, edit1_, edit2_, edit3_}) set_entry_colour(edit, kEntry);
  // Each check sets the flag register_account reads and recolours its entry; the registration
  // button itself does not check the text again.
  connect(edit1_, &QLineEdit::textChanged, this, [this] { check_email(); });
  connect(edit2_, &QLineEdit::textChanged, this, [this] { check_password(); });
  connect(edit3_, &QLineEdit::textChanged, this, [this] { check_confirmation(); });
  connect(button5_, &QPushButton::clicked, this, [this] { register_account(); });
}

void TForm4::build_account(QWidget* page) {
  make_heading(page, T("设置帐号"));
  auto* group = new QGroupBox(T("用户设置"), page);
  group->setGeometry(16, 40, 409, 140);
  QLabel* number = make_label(group, nullptr, QRect(8, 28, 72, 22), T("QM号码:"));
  number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit4_ = make_edit(group, "Edit4", QRect(86, 28, 180, 22));
  QLabel* password = make_label(group, nullptr, QRect(8, 60, 72, 22), T("QM密码:"));
  password->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit5_ = make_edit(group, "Edit5", QRect(86, 60, 180, 22));
  edit5_->setEchoMode(QLineEdit::Password);
  // The account page's entries obey the same size limits as the record fields store_account fills.
  edit4_->setValidator(new gbk_length_validator(kAccountBytes, edit4_));
  edit5_->setValidator(new gbk_length_validator(kPasswordBytes, edit5_));
  check_box1_ = new QCheckBox(T("自动保存?"), group);
  check_box1_->setObjectName("CheckBox1");
  check_box1_->setGeometry(86, 96, 180, 22);
  make_label(page, nullptr, QRect(16, 196, 409, 22), T("设置好用户信息后让我们进行资料备份"));
  button6_ = make_button(page, "Button6", QRect(341, 236, 80, 26), T("下一步"));
  connect(button6_, &QPushButton::clicked, this, [this] { store_account(); });
}

void TForm4::build_backup(QWidget* page) {
  make_heading(page, T("把资料备份到服务器,使你的信息更安全!"));
  label16_ = make_label(page, "Label16", QRect(16, 52, 409, 22));
  bartext1_ = make_label(page, "bartext1", QRect(16, 86, 409, 20));
  // Besides the panel, this sets bar1_, which open_wizard binds to backup_bar_.
  panel10_ = make_bar_panel(page, "Panel10", "bar1", QPoint(16, 110), &bar1_);
  make_label(page, nullptr, QRect(16, 160, 180, 26), T("如果需要备份,请点击"));
  bit_btn1_ = make_button(page, "BitBtn1", QRect(200, 160, 80, 26), T("备份"));
  make_label(page, nullptr, QRect(16, 200, 180, 26), T("直接恢复请点击"));
  button7_ = make_button(page, "Button7", QRect(200, 200, 80, 26), T("下一步"));
  connect(bit_btn1_, &QPushButton::clicked, this, [this] { start_backup(); });
  connect(button7_, &QPushButton::clicked, this, [this] { show_page(5); });
}

void TForm4::build_restore(QWidget* page) {
  make_heading(page, T("从服务器上恢复数据，保证用户的数据安全。"));
  label20_ = make_label(page, "Label20", QRect(16, 52, 409, 22));
  bartext2_ = make_label(page, "bartext2", QRect(16, 86, 409, 20));
  panel9_ = make_bar_panel(page, "Panel9", "bar2", QPoint(16, 110), &bar2_);
  make_label(page, nullptr, QRect(16, 160, 180, 26), T("如果需要恢复,请点击"));
  button9_ = make_button(page, "Button9", QRect(200, 160, 80, 26), T("恢复"));
  button8_ = make_button(page, "Button8", QRect(341, 236, 80, 26), T("完成"));
  connect(button9_, &QPushButton::clicked, this, [this] { start_restore(); });
  // Finishing from the restore page closes the wizard through show_page.
  connect(button8_, &QPushButton::clicked, this, [this] { show_page(kClosePage); });
}

void TForm4::build_backup_done(QWidget* page) {
  make_heading(page, T("把资料备份到服务器,使你的信息更安全!"));
  make_full_bar(page, QPoint(16, 110));
  make_label(page, "Label24", QRect(16, 140, 409, 24), T("资料已备份完成!"))->setFont(pixel_font(14, true));
  // Kept from an earlier layout of the page; never shown.
  make_button(page, "Button10", QRect(249, 236, 80, 26), T("下一步"))->hide();
  make_label(page, "Label25", QRect(16, 170, 200, 22))->hide();
  make_label(page, "Label26", QRect(16, 196, 200, 22))->hide();
  button11_ = make_button(page, "Button11", QRect(341, 236, 80, 26), T("完成"));
  connect(button11_, &QPushButton::clicked, this, [this] { show_page(kClosePage); });
}

void TForm4::build_restore_done(QWidget* page) {
  make_heading(page, T("从服务器上恢复数据，保证用户的数据安全。"));
  make_label(page, "Label28", QRect(16, 80, 409, 24), T("资料已恢复完成!"))->setFont(pixel_font(14, true));
  make_full_bar(page, QPoint(16, 110));
  button12_ = make_button(page, "Button12", QRect(341, 236, 80, 26), T("完成"));
  connect(button12_, &QPushButton::clicked, this, [this] { show_page(kClosePage); });
}

void TForm4::build_focus_rings() {
  // Maps each widget to the one plain Tab moves to. Each page's links form a cycle, page 2's being
  // Edit6, Edit1, Edit2, Edit3, ComboBox1, Button5 and back to Edit6. The done pages' widgets are
  // not listed, so Tab there works as Qt's own focus chain.
  const std::pair<QWidget*, QWidget*> links[] = {
      {button3_, button4_}, {button4_, button3_},                                    // page 0
      {memo1_, button1_},   {button1_, button2_}, {button2_, button1_},            // page 1
      {edit6_, edit1_},     {edit1_, edit2_},     {edit2_, edit3_},                // page 2
      {edit3_, combo_box1_}, {combo_box1_, button5_}, {button5_, edit6_},
      {edit4_, edit5_},     {edit5_, check_box1_}, {check_box1_, button6_}, {button6_, edit4_},  // page 3
      {bit_btn1_, button7_}, {button7_, bit_btn1_},                                 // page 4
      {button9_, button8_}, {button8_, button9_},                                   // page 5
  };
  for (const auto& [from, to] : links) {
    focus_ring_.insert(from, to);
    // The filter lets eventFilter see the Tab key presses of each listed widget.
    from->installEventFilter(this);
  }
}

// The account page is filled only from a record with auto_save set, its user and password decoded
// from GBK; show then opens or hides the wizard.
void TForm4::fill(account_settings* record, bool show) {
  if (record && record->auto_save) {
    check_box1_->setChecked(true);
    edit4_->setText(from_gbk(std::string(text_field(record->user)).c_str()));
    edit5_->setText(from_gbk(std::string(text_field(record->password)).c_str()));
  }
  if (show) {
    open_wizard();
  } else {
    close_wizard();
  }
}

void TForm4::open_wizard() {
  // Each opening makes new helpers, and tbar's constructor moves each bar image back to the empty
  // position.
  backup_bar_ = std::make_unique<tbar>(bar1_);
  restore_bar_ = std::make_unique<tbar>(bar2_);
  // Forces register_account to refuse until the email, password and confirmation entries change
  // again and are checked.
  email_valid_ = password_valid_ = confirmation_valid_ = false;
  show_page(0);
  show_window();
}

// Without the helpers, set_bar and run_finished move the bar images directly.
void TForm4::close_wizard() {
  backup_bar_.reset();
  restore_bar_.reset();
  hide();
}

// The same release of the bar helpers when the window is closed from its title bar.
void TForm4::closeEvent(QCloseEvent* event) {
  backup_bar_.reset();
  restore_bar_.reset();
  qumo_form::closeEvent(event);
}

// page_ records the shown page and is what set_bar uses to choose a bar. kClosePage closes the
// wizard; any other out-of-range number is ignored and leaves page_ as it was.
void TForm4::show_page(int page) {
  if (page == kClosePage) {
    close_wizard();
    return;
  }
  if (page < 0 || page >= kPageCount) return;
  page_ = page;
  for (QWidget* panel : panel_) panel->hide();
  QWidget* focus = nullptr;
  switch (page) {
    case 0:
      // The welcome page starts over: every step icon is hidden and only step 1 is marked as under
      // way.
      clear_steps();
      mark_step(0, false);
      focus = button3_;
      break;
    case 1:
      focus = memo1_;
      break;
    case 2:
      focus = edit6_;
      break;
    case 3:
      mark_step(1, false);
      focus = edit4_;
      break;
    case 4:
      mark_step(2, false);
      // Empties the bar on entry (left edge -520) and shows when data were last synchronised.
      if (backup_bar_) backup_bar_->set_position(0); else bar1_->move(tbar::left_edge_for(0), bar1_->y());
      label16_->setText(last_sync_line());
      focus = bit_btn1_;
      break;
    case 5:
      mark_step(3, false);
      if (restore_bar_) restore_bar_->set_position(0); else bar2_->move(tbar::left_edge_for(0), bar2_->y());
      label20_->setText(last_sync_line());
      focus = button9_;
      break;
    // Page 6 falls to the default case and sets no focus, so focus stays where it was.
    case 7:
      focus = button12_;
      break;
    default:
      break;
  }
  panel_[page]->show();
  if (focus) focus->setFocus(Qt::OtherFocusReason);
}

// step is 0..3; done picks the tick icon, otherwise the arrow.
void TForm4::mark_step(int step, bool done) {
  img_[step]->setPixmap((done ? image_succend_ : image_run_)->pixmap());
  img_[step]->show();
}

void TForm4::clear_steps() {
  for (QLabel* icon : img_) icon->hide();
}

// When the key cannot be opened or the value is empty, the line advises a backup first; otherwise
// the stored time, decoded from GBK, follows the prefix.
QString TForm4::last_sync_line() const {
  qumo_register registry;
  std::string when;
  if (registry.open(kOptionsKey, HKEY_CURRENT_USER)) registry.read_text("LastSyncTime", when);
  if (when.empty()) return T("你未曾进行过任何资料同步，建议先进行备份!");
  return T("最后一次的成功同步时间:") + from_gbk(when.c_str());
}

void TForm4::check_email() {
  label10_->setText(T("激活后可用来登录您的帐号"));
  label10_->setStyleSheet("color: #008000;");
  const QString text = edit1_->text();
  const qsizetype at = text.lastIndexOf('@');
  const qsizetype dot = text.lastIndexOf('.');
  email_valid_ = at > 0 && dot != text.size() - 1 && dot > at;
  set_entry_colour(edit1_, email_valid_ ? kValid : kEntry);
}

void TForm4::check_password() {
  // Counts UTF-16 units, so a password of six Chinese characters also passes.
  password_valid_ = edit2_->text().size() >= 6;
  set_entry_colour(edit2_, password_valid_ ? kValid : kWrong);
  // Any password change empties the confirmation. clear() can fire edit3_'s textChanged, so
  // check_confirmation may colour it red first; setting kEntry after it leaves the emptied entry
  // neutral.
  edit3_->clear();
  set_entry_colour(edit3_, kEntry);
}

void TForm4::check_confirmation() {
  confirmation_valid_ = edit3_->text() == edit2_->text();
  set_entry_colour(edit3_, confirmation_valid_ ? kValid : kWrong);
}

// host_header_ follows the same rule as web_host_address::authority: ("host", 80) gives "host",
// ("host", 8080) gives "host:8080".
void TForm4::set_registration_endpoint(const std::string& host, int port) {
  web_host_ = host;
  web_port_ = port;
  host_header_ = port == 80 ? host : host + ":" + std::to_string(port);
}

void TForm4::set_reply_limit(std::chrono::milliseconds limit) { client1_->set_limit(limit); }

// The flags are checked in the order email, password, confirmation; the first one that fails shows
// its message, focuses its entry and stops.
void TForm4::register_account() {
  if (!email_valid_) {
    message(kEmailWrong, kHint, MB_OK);
    edit1_->setFocus();
    return;
  }
  if (!password_valid_) {
    message(kPasswordShort, kHint, MB_OK);
    edit2_->setFocus();
    return;
  }
  if (!confirmation_valid_) {
    message(kConfirmationWrong, kHint, MB_OK);
    edit3_->setFocus();
    return;
  }
  registration_fields fields;
  fields.email = utf8(edit1_->text());
  fields.password = utf8(edit2_->text());
  fields.password2 = utf8(edit3_->text());
  // max(0, ...) maps the -1 of an empty selection to the first time zone.
  fields.timezone = time_zone_at(std::max(0, combo_box1_->currentIndex())).offset;
  // The window stays disabled until registration_finished re-enables it on every path.
  setEnabled(false);
  // The reply arrives later through the callback; the outcome is passed as an int and cast back in
  // registration_finished.
  client1_->start(web_host_, web_port_, registration_request(fields, host_header_),
                  [this](registration_client::outcome result, const std::string& reply) {
                    registration_finished(static_cast<int>(result), reply);
                  });
}

// A network error or a timeout only re-enables the window and reports. Any other outcome is judged
// by the reply: without an account number in it the registration counts as failed.
void TForm4::registration_finished(int outcome, const std::string& reply) {
  const auto result = static_cast<registration_client::outcome>(outcome);
  if (result == registration_client::outcome::network_error) {
    setEnabled(true);
    message(kNetworkError, kNetworkErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }
  if (result == registration_client::outcome::timed_out) {
    setEnabled(true);
    message(kRegistrationTimedOut, kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  const std::optional<std::string> number = account_number_from_reply(reply);
  if (!number) {
    setEnabled(true);
    message(kRegistrationFailed, kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  const QString account = QString::fromStdString(*number);
  const QString password = edit2_->text();
  edit4_->setText(account);
  edit5_->setText(password);
  // The settings dialog shows the new account too.
  if (QWidget* settings = forms().settings) {
    if (auto* entry = settings->findChild<QLineEdit*>("Edit1")) entry->setText(account);
    if (auto* entry = settings->findChild<QLineEdit*>("Edit2")) entry->setText(password);
  }
  // The account page is shown before the closing message, so it is visible behind the box.
  show_page(3);
  account_settings record;
  // Zeroing leaves auto_save 0 and the unused bytes of each text field zero.
  std::memset(&record, 0, sizeof record);
  copy_text_field(record.user, *number);
  // The record holds GBK text, the encoding fill decodes with from_gbk.
  copy_text_field(record.password, to_gbk(password));
  if (callbacks().registration_done) callbacks().registration_done(&record);
  setEnabled(true);
  mark_step(0, true);
  const std::u16string text = std::u16string(kRegistered) + account.toStdU16String();
  // The message names the new account number after the fixed text.
  message(text.c_str(), kCaption, MB_OK);
}

// Both entries are required whether or not saving is ticked. An unticked box sends no record, yet
// the step is still marked done and the backup page opens.
void TForm4::store_account() {
  if (edit4_->text().isEmpty() || edit5_->text().isEmpty()) {
    message(kAccountEmpty, kHint, MB_OK);
    return;
  }
  account_settings record;
  std::memset(&record, 0, sizeof record);
  if (check_box1_->isChecked()) {
    record.auto_save = 1;
    copy_text_field(record.user, to_gbk(edit4_->text()));
    copy_text_field(record.password, to_gbk(edit5_->text()));
    if (callbacks().save_settings) callbacks().save_settings(&record);
  }
  mark_step(1, true);
  show_page(4);
}

// The stripe runs only when a helper exists; run_finished with RUN_BACKUP stops it.
void TForm4::start_backup() {
  if (backup_bar_) backup_bar_->start();
  label16_->setText(T("正在进行数据备份..."));
  if (callbacks().start_run) callbacks().start_run(RUN_BACKUP, nullptr);
}

void TForm4::start_restore() {
  if (restore_bar_) restore_bar_->start();
  label20_->setText(T("正在进行数据恢复..."));
  if (callbacks().start_run) callbacks().start_run(RUN_RESTORE, nullptr);
}

// Moves only the bar of the page shown: the backup bar on page 4, the restore bar on page 5; on
// any other page nothing changes and false is returned. At 50 percent the left edge is 130 - 520 =
// -390, half the bar.
bool TForm4::set_bar(int percent, const QString& text) {
  QLabel* caption = nullptr;
  tbar* helper = nullptr;
  QLabel* bar = nullptr;
  if (page_ == 4) {
    caption = bartext1_;
    helper = backup_bar_.get();
    bar = bar1_;
  } else if (page_ == 5) {
    caption = bartext2_;
    helper = restore_bar_.get();
    bar = bar2_;
  } else {
    return false;
  }
  caption->setText(text);
  if (helper) {
    helper->set_position(percent);
  } else {
    bar->move(tbar::left_edge_for(percent), bar->y());
  }
  return true;
}

// A result of 0 means success: backup success opens page 6 and ticks step 3, restore success ticks
// step 4 and opens page 7. A failure stays on the page, shows a failure line and empties the bar;
// an unknown kind only re-enables the window.
void TForm4::run_finished(int kind, int result) {
  if (kind == RUN_BACKUP) {
    if (backup_bar_) backup_bar_->stop();
    if (result == 0) {
      show_page(6);
      mark_step(2, true);
    } else {
      label16_->setText(T("数据备份失败!"));
      if (backup_bar_) backup_bar_->set_position(0); else bar1_->move(tbar::left_edge_for(0), bar1_->y());
    }
  } else if (kind == RUN_RESTORE) {
    if (restore_bar_) restore_bar_->stop();
    if (result == 0) {
      mark_step(3, true);
      show_page(7);
    } else {
      label20_->setText(T("数据恢复失败!"));
      if (restore_bar_) restore_bar_->set_position(0); else bar2_->move(tbar::left_edge_for(0), bar2_->y());
    }
  }
  setEnabled(true);
}

// White fills the window and the blue band is painted at the client area's top, behind the header
// pictures, which draw only white text and the tile on a transparent background.
void TForm4::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.fillRect(QRect(0, client()->y(), width(), kBandHeight), kHeaderBand);
}

// A left-button release on a step label opens its page; the first step leads to the welcome page,
// not the registration page. Plain Tab on a widget in focus_ring_ moves to its partner; Shift+Tab
// and every other event go to qumo_form.
bool TForm4::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 4; ++i) {
    if (watched == step_[i] && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      static const int kStepPages[4] = {0, 3, 4, 5};
      show_page(kStepPages[i]);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
      if (QWidget* next = focus_ring_.value(watched, nullptr)) {
        next->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  return qumo_form::eventFilter(watched, event);
}

}  // namespace qm::ui
