// qm_host_gallery OUT_DIR
//
// Renders mailhost's windows to PNG files in OUT_DIR, offscreen, in Chinese
// and in English: the main window with the test add-in's bar, the same with
// the add-in's menu open, the task and calendar folders, the item forms and
// the box that reports a broken add-in; then the main window with the
// product's own add-in (bin/qm_sync_ouladin.so with its libraries), its
// toolbar and its QUMO menu open. It works on a scratch registry and
// profile of its own, so the user's settings are never touched. The test
// add-in (bin/testlib/qm_test_addin.so) must have been built.

#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/automation_date.h"
#include "command_bar_view.h"
#include "host_texts.h"
#include "item_form.h"
#include "mail_host.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "qt_message_box.h"
#include "win32/module.h"
#include "win32/process.h"
#include "win32/registry.h"

namespace {

namespace fs = std::filesystem;
using qm::host::FolderKind;
using qm::host::Language;

// Height of the painted caption bar that Framed adds above each window.
constexpr int kCaptionHeight = 24;
// Counts every failed step; any count above zero makes main return 1.
int failures = 0;

// Runs the event loop for `ms` milliseconds in 20 ms slices, so pending layouts, paints and popups
// are done before a grab.
void Settle(int ms = 100) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window as a person sees it: a plain caption bar above its client area,
// with `overlay` (an open menu) drawn where it stands on screen.
QImage Framed(QWidget* window, QWidget* overlay = nullptr) {
  // Caption and content get a one-pixel frame, so a 900×560 window becomes a 902×585 image with
  // the content at (1, 24).
  QPixmap content = window->grab();
  QSize size(window->width() + 2, window->height() + kCaptionHeight + 1);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(0x6E, 0x7B, 0x8B));
  QPainter painter(&image);
  painter.fillRect(QRect(1, 1, size.width() - 2, kCaptionHeight - 1), QColor(0xDD, 0xE6, 0xF0));
  painter.setFont(window->font());
  painter.setPen(QColor(0x20, 0x20, 0x20));
  painter.drawText(QRect(8, 1, size.width() - 16, kCaptionHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  painter.drawPixmap(1, kCaptionHeight, content);
  if (overlay) {
    // The menu's top-left corner is mapped from screen to window coordinates, then shifted by the
    // frame and caption.
    QPoint at = window->mapFromGlobal(overlay->mapToGlobal(QPoint(0, 0)));
    QPixmap menu = overlay->grab();
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawPixmap(1 + at.x(), kCaptionHeight + at.y(), menu);
  }
  return image;
}

void Save(const QImage& image, const fs::path& dir, const std::string& name) {
  fs::path file = dir / (name + ".png");
  // A failed write is counted and reported; a written file's path goes to stdout.
  if (!image.save(QString::fromStdString(file.string()))) {
    std::fprintf(stderr, "qm_host_gallery: cannot write %s\n", file.c_str());
    ++failures;
    return;
  }
  std::printf("%s\n", file.c_str());
}

// Turns a UTF-8 literal into a UTF-16 BSTR for the automation setters.
CComBSTR Wide(const char* utf8) { return CComBSTR(QString::fromUtf8(utf8).toStdU16String()); }

// Turns calendar values into an automation DATE. If the conversion fails, the result stays 0.
DATE Day(int year, int month, int day, int hour = 0, int minute = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  DATE date = 0;
  SystemTimeToVariantTime(&t, &date);
  return date;
}

// Fills the current profile through the automation objects in the chosen language: five contacts,
// two one-hour appointments, three tasks and one sent mail.
void FillProfile(bool chinese) {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  struct Person {
    const char* first;
    const char* last;
    const char* company;
    const char* mail;
    const char* mobile;
  };
  const Person zh[] = {{"伟", "王", "青木科技", "wang.wei@example.cn", "138 0013 8000"},
                       {"芳", "李", "长江贸易", "li.fang@example.cn", "139 1234 5678"},
                       {"娜", "张", "", "zhang.na@example.cn", "186 0000 1111"},
                       {"强", "刘", "北方物流", "", "135 2468 1357"},
                       {"敏", "陈", "青木科技", "chen.min@example.cn", ""}};
  const Person en[] = {{"Ada", "Lovelace", "Analytical Engines", "ada@example.org", "+44 20 7946 0018"},
                       {"Grace", "Hopper", "Navy Labs", "grace@example.org", "+1 202 555 0147"},
                       {"Alan", "Turing", "", "alan@example.org", "+44 161 496 0735"},
                       {"Katherine", "Johnson", "Flight Research", "", "+1 757 555 0199"},
                       {"Edsger", "Dijkstra", "Eindhoven University", "edsger@example.nl", ""}};
  for (const Person& p : chinese ? zh : en) {
    CComQIPtr<_ContactItem> c(app->CreateItem(olContactItem));
    c->PutFirstName(Wide(p.first));
    c->PutLastName(Wide(p.last));
    // The Chinese full name puts the family name first with no space; the English one is given
    // name, a space, then family name.
    c->PutFullName(Wide(chinese ? (std::string(p.last) + p.first).c_str()
                                : (std::string(p.first) + " " + p.last).c_str()));
    c->PutCompanyName(Wide(p.company));
    c->PutEmail1Address(Wide(p.mail));
    c->PutMobileTelephoneNumber(Wide(p.mobile));
    c->PutBirthday(Day(1985, 6, 12));
    c->PutBusinessAddressCity(Wide(chinese ? "北京" : "London"));
    c->PutBody(Wide(chinese ? "大学同学,喜欢登山。" : "Met at the conference in 2019."));
    c->Save();
  }
  struct Event {
    const char* subject;
    const char* location;
    int day, hour;
  };
  const Event zhEvents[] = {{"项目周会", "三楼会议室", 14, 10}, {"牙医预约", "和平门诊", 16, 15}};
  const Event enEvents[] = {{"Project review", "Room 3.12", 14, 10}, {"Dentist", "City Clinic", 16, 15}};
  for (const Event& e : chinese ? zhEvents : enEvents) {
    CComQIPtr<_AppointmentItem> a(app->CreateItem(olAppointmentItem));
    a->PutSubject(Wide(e.subject));
    a->PutLocation(Wide(e.location));
    a->PutStart(Day(2026, 12, e.day, e.hour));
    a->PutEnd(Day(2026, 12, e.day, e.hour + 1));
    a->Save();
  }
  const char* zhTasks[] = {"提交季度报告", "续订域名", "整理通讯录"};
  const char* enTasks[] = {"Send the quarterly report", "Renew the domain", "Tidy the address book"};
  int n = 0;
  for (const char* subject : chinese ? zhTasks : enTasks) {
    CComQIPtr<_TaskItem> t(app->CreateItem(olTaskItem));
    t->PutSubject(Wide(subject));
    // The tasks fall due three days apart, on days 20, 23 and 26, and only the third (n == 2) is
    // complete.
    t->PutDueDate(Day(2026, 12, 20 + 3 * n));
    t->PutComplete(n == 2 ? VARIANT_TRUE : VARIANT_FALSE);
    t->Save();
    ++n;
  }
  CComQIPtr<_MailItem> mail(app->CreateItem(olMailItem));
  mail->PutTo(Wide(chinese ? "li.fang@example.cn" : "grace@example.org"));
  mail->PutSubject(Wide(chinese ? "邀请你使用同步服务" : "Join me on the sync service"));
  mail->PutBody(Wide(chinese ? "你好:\r\n试试这个同步服务吧。" : "Hello,\r\ngive this sync service a try."));
  mail->Send();
}

// The module registers itself through its own DllRegisterServer. The function answers false when
// the module, the export or the call fails.
bool RegisterTestAddin(const fs::path& binDir, bool chinese) {
  HMODULE module = LoadLibraryA((binDir / "testlib" / "qm_test_addin.so").c_str());
  auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
  if (!registerServer || FAILED(registerServer())) return false;
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QmTestAddin", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  const char* language = chinese ? "zh" : "en";
  // Three bytes: the two letters and the terminator.
  RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(language), 3);
  RegCloseKey(key);
  return true;
}

// A registry and mail profile of the gallery's own in a new temporary
// folder, in use from now on; empty when the folder cannot be made.
fs::path UseScratchProfile(Language language) {
  // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the new folder's name.
  char pattern[] = "/tmp/qm_host_gallery_XXXXXX";
  if (!mkdtemp(pattern)) {
    ++failures;
    return {};
  }
  fs::path scratch = pattern;
  // Both stores are chosen through environment variables, which are set before the profile is
  // closed and the language is switched.
  setenv("QM_REGISTRY", (scratch / "registry.db").c_str(), 1);
  setenv("QM_MAILSTORE", (scratch / "profile.db").c_str(), 1);
  qm::mailclient::CloseProfile();
  qm::host::SetLanguage(language);
  return scratch;
}

void RenderLanguage(Language language, const fs::path& binDir, const fs::path& out) {
  bool chinese = language == Language::Chinese;
  std::string tag = chinese ? "zh" : "en";
  fs::path scratch = UseScratchProfile(language);
  if (scratch.empty()) return;
  if (!RegisterTestAddin(binDir, chinese)) {
    std::fprintf(stderr, "qm_host_gallery: the test add-in cannot be registered\n");
    ++failures;
  }
  FillProfile(chinese);
  {
    qm::host::MailHost host;
    host.Start();
    qm::host::MainWindow* window = host.window();
    window->resize(900, 560);
    Settle();
    Save(Framed(window), out, tag + "_mailhost_main");

    // Takes the first popup control of any bar, as drawn by the window's CommandBarView, and opens
    // its menu just below its button, as a click would.
    auto popups = host.barSet().FindControls(u"", qm::office::kControlPopup);
    QMenu* menu = popups.empty() ? nullptr : window->commandBars()->MenuFor(popups[0].get());
    QWidget* popupButton = popups.empty() ? nullptr : window->commandBars()->ButtonFor(popups[0].get());
    if (menu && popupButton) {
      menu->popup(popupButton->mapToGlobal(QPoint(0, popupButton->height())));
      Settle();
      Save(Framed(window, menu), out, tag + "_mailhost_menu");
      menu->hide();
    } else {
      std::fprintf(stderr, "qm_host_gallery: the add-in's menu is missing\n");
      ++failures;
    }

    window->SelectFolder(FolderKind::Calendar);
    Settle();
    Save(Framed(window), out, tag + "_mailhost_calendar");
    window->SelectFolder(FolderKind::Tasks);
    Settle();
    Save(Framed(window), out, tag + "_mailhost_tasks");
    window->SelectFolder(FolderKind::Outbox);
    Settle();
    Save(Framed(window), out, tag + "_mailhost_outbox");

    struct Form {
      FolderKind folder;
      const char* name;
    } forms[] = {{FolderKind::Contacts, "contact"},
                 {FolderKind::Calendar, "appointment"},
                 {FolderKind::Tasks, "task"},
                 {FolderKind::Outbox, "mail"}};
    // Each form opens the first item of its folder, found by the id the list keeps under
    // Qt::UserRole. An empty folder is skipped.
    for (const Form& f : forms) {
      window->SelectFolder(f.folder);
      QTreeWidgetItem* first = window->itemList()->topLevelItem(0);
      if (!first) continue;
      qm::host::ItemForm* form = window->OpenItem(f.folder, first->data(0, Qt::UserRole).toString());
      form->adjustSize();
      Settle();
      Save(Framed(form), out, tag + "_mailhost_" + f.name + "_form");
      form->close();
    }
    // An empty id opens a form for a new task.
    qm::host::ItemForm* blank = window->OpenItem(FolderKind::Tasks, {});
    blank->adjustSize();
    Settle();
    Save(Framed(blank), out, tag + "_mailhost_new_task_form");
    blank->close();
    host.Shutdown();
  }
  {
    // Uses the same texts LoadOne shows for an add-in whose OnConnection answered a failure, with
    // a sample ProgID and HRESULT, and builds the box without running any add-in.
    qm::platform::MessageBoxRequest request;
    request.caption = qm::host::Text(qm::host::TextId::AddinFailedCaption).toStdU16String();
    request.text = (qm::host::Text(qm::host::TextId::AddinConnectFailed).arg("QmTest.Addin", "0x80004005") + "\n\n" +
                    qm::host::Text(qm::host::TextId::AddinDisabledNote))
                       .toStdU16String();
    request.type = MB_OK | MB_ICONWARNING;
    auto box = qm::host::BuildQtMessageBox(request);
    box->setWindowTitle(QString::fromStdU16String(request.caption));
    box->show();
    Settle();
    Save(Framed(box.get()), out, tag + "_mailhost_addin_failed");
  }
  // The profile is closed before the folder holding its store files is removed. Removal errors are
  // ignored.
  qm::mailclient::CloseProfile();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

void SetOption(const char* name, const std::string& value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
  // Strings are stored with their terminator, hence size + 1.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

void SetOption(const char* name, DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// The product's add-in as an installation leaves it: registered, its
// libraries' paths, the language (1033 Chinese, any other code English).
void RenderProduct(Language language, const fs::path& binDir, const fs::path& out) {
  bool chinese = language == Language::Chinese;
  std::string tag = chinese ? "zh" : "en";
  fs::path scratch = UseScratchProfile(language);
  if (scratch.empty()) return;
  // The product's module sits beside the executable and registers itself. Without it, nothing is
  // rendered for this language.
  HMODULE module = LoadLibraryA((binDir / "qm_sync_ouladin.so").c_str());
  auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
  if (!registerServer || FAILED(registerServer())) {
    std::fprintf(stderr, "qm_host_gallery: the product's add-in cannot be registered\n");
    ++failures;
    return;
  }
  // Only the product's add-in: the test add-in of the other pictures is
  // taken out of the mail client's list.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins\\QmTest.Addin");
  // Stores the paths of the product's two other libraries beside the executable, then the language
  // code.
  SetOption("LanguagePath", (binDir / "qm_sync_language.so").string());
  SetOption("DllPath", (binDir / "qm_sync_form.so").string());
  SetOption("LanguageCode", chinese ? DWORD{1033} : DWORD{2052});
  FillProfile(chinese);
  {
    qm::host::MailHost host;
    host.Start();
    qm::host::MainWindow* window = host.window();
    window->resize(900, 560);
    Settle();
    Save(Framed(window), out, tag + "_product_main");
    QMenu* menu = nullptr;
    QWidget* popupButton = nullptr;
    // Among all popups, the one with the product's caption is kept; if several match, the last one
    // wins.
    for (const auto& popup : host.barSet().FindControls(u"", qm::office::kControlPopup)) {
      if (popup->caption() != u"QUMO") continue;
      menu = window->commandBars()->MenuFor(popup.get());
      popupButton = window->commandBars()->ButtonFor(popup.get());
    }
    if (menu && popupButton) {
      menu->popup(popupButton->mapToGlobal(QPoint(0, popupButton->height())));
      Settle();
      Save(Framed(window, menu), out, tag + "_product_menu");
      menu->hide();
    } else {
      std::fprintf(stderr, "qm_host_gallery: the product's QUMO menu is missing\n");
      ++failures;
    }
    // The add-in ends the process when it is disconnected; here the
    // gallery goes on.
    auto previous = qm::platform::SetExitProcessHandler([](UINT) {});
    host.Shutdown();
    qm::platform::SetExitProcessHandler(previous);
  }
  qm::mailclient::CloseProfile();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // The exit code is 2 for wrong usage, 1 when any step failed and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_host_gallery OUT_DIR\n");
    return 2;
  }
  fs::path out = argv[1];
  std::error_code error;
  fs::create_directories(out, error);
  // This is set before QApplication is built, since Qt picks its platform plugin at construction.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // A fixed style and font, one that has Chinese glyphs, keep the pictures alike from machine to
  // machine.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setFont(QFont("WenQuanYi Micro Hei", 9));
  // Closing forms and boxes between pictures must not quit the application.
  QApplication::setQuitOnLastWindowClosed(false);
  // The executable's own folder, where the add-in modules are looked for.
  fs::path binDir = fs::read_symlink("/proc/self/exe").parent_path();
  // The test add-in pictures for both languages come first, then the product's. Each run gets a
  // fresh scratch profile.
  for (Language language : {Language::Chinese, Language::English}) RenderLanguage(language, binDir, out);
  for (Language language : {Language::Chinese, Language::English}) RenderProduct(language, binDir, out);
  return failures == 0 ? 0 : 1;
}
