// The stand-in mail client (mailhost): its main window with the test
// add-in's bar, the same with the add-in's menu open, the calendar, tasks
// and outbox folders, the item forms and the box that reports a broken
// add-in. The test add-in (bin/testlib/qm_test_addin.so) is registered in
// the gallery's private registry; the profile is a scratch file of its own.
// The "product" family shows the main window with the product's own add-in
// (bin/qm_sync_ouladin.so and its libraries): its toolbar and its QUMO menu
// open.

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "com/automation_date.h"
#include "command_bar_view.h"
#include "gallery.h"
#include "host_texts.h"
#include "item_form.h"
#include "mail_host.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "qt_message_box.h"
#include "win32/module.h"
#include "win32/process.h"
#include "win32/registry.h"

namespace qm::gallery {

namespace {

namespace fs = std::filesystem;
using qm::host::FolderKind;

CComBSTR Wide(const char* utf8) { return CComBSTR(QString::fromUtf8(utf8).toStdU16String()); }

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

bool RegisterTestAddin(const fs::path& binDir, bool chinese) {
  HMODULE module = LoadLibraryA((binDir / "testlib" / "qm_test_addin.so").c_str());
  auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
  if (!registerServer || FAILED(registerServer())) return false;
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QmTestAddin", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  const char* language = chinese ? "zh" : "en";
  RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(language), 3);
  RegCloseKey(key);
  return true;
}

// A picture of the window with its open menu drawn where it stands, as one
// widget the gallery can save with the window's caption.
std::unique_ptr<QLabel> WithMenu(QWidget* window, QMenu* menu) {
  QPixmap picture = window->grab();
  QPainter painter(&picture);
  painter.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
  painter.end();
  auto label = std::make_unique<QLabel>();
  label->setWindowTitle(window->windowTitle());
  label->setPixmap(picture);
  label->setContentsMargins(0, 0, 0, 0);
  label->resize(picture.size());
  return label;
}

void render_mailhost(gallery& g) {
  bool chinese = g.language == 0;
  const fs::path scratch = g.documents_dir.parent_path();
  setenv("QM_MAILSTORE", (scratch / "mailhost_profile.db").c_str(), 1);
  qm::mailclient::CloseProfile();
  qm::host::SetLanguage(chinese ? qm::host::Language::Chinese : qm::host::Language::English);
  if (!RegisterTestAddin(fs::read_symlink("/proc/self/exe").parent_path(), chinese)) {
    std::fprintf(stderr, "qm_ui_gallery: the test add-in cannot be registered\n");
    ++g.failures;
  }
  FillProfile(chinese);
  {
    qm::host::MailHost host;
    host.Start();
    qm::host::MainWindow* window = host.window();
    window->resize(900, 560);
    g.settle(100);
    g.save(window, "mailhost", "1_main");

    auto popups = host.barSet().FindControls(u"", qm::office::kControlPopup);
    QMenu* menu = popups.empty() ? nullptr : window->commandBars()->MenuFor(popups[0].get());
    QToolButton* popupButton = popups.empty() ? nullptr : window->commandBars()->ButtonFor(popups[0].get());
    if (menu && popupButton) {
      menu->popup(popupButton->mapToGlobal(QPoint(0, popupButton->height())));
      g.settle(100);
      g.save(WithMenu(window, menu).get(), "mailhost", "2_menu_open");
      menu->hide();
    } else {
      std::fprintf(stderr, "qm_ui_gallery: the add-in's menu is missing\n");
      ++g.failures;
    }

    struct Folder {
      FolderKind folder;
      const char* state;
    } folders[] = {{FolderKind::Calendar, "3_calendar"}, {FolderKind::Tasks, "4_tasks"}, {FolderKind::Outbox, "5_outbox"}};
    for (const Folder& f : folders) {
      window->SelectFolder(f.folder);
      g.settle(50);
      g.save(window, "mailhost", f.state);
    }

    struct Form {
      FolderKind folder;
      const char* state;
    } forms[] = {{FolderKind::Contacts, "6_contact_form"},
                 {FolderKind::Calendar, "7_appointment_form"},
                 {FolderKind::Tasks, "8_task_form"},
                 {FolderKind::Outbox, "9_mail_form"}};
    for (const Form& f : forms) {
      window->SelectFolder(f.folder);
      QTreeWidgetItem* first = window->itemList()->topLevelItem(0);
      qm::host::ItemForm* form = first ? window->OpenItem(f.folder, first->data(0, Qt::UserRole).toString()) : nullptr;
      if (!form) {
        ++g.failures;
        continue;
      }
      form->adjustSize();
      g.settle(50);
      g.save(form, "mailhost", f.state);
      form->close();
    }
    qm::host::ItemForm* blank = window->OpenItem(FolderKind::Tasks, {});
    blank->adjustSize();
    g.settle(50);
    g.save(blank, "mailhost", "10_new_task_form");
    blank->close();
    host.Shutdown();
  }
  qm::platform::MessageBoxRequest request;
  request.caption = qm::host::Text(qm::host::TextId::AddinFailedCaption).toStdU16String();
  request.text = (qm::host::Text(qm::host::TextId::AddinConnectFailed).arg("QmTest.Addin", "0x80004005") + "\n\n" +
                  qm::host::Text(qm::host::TextId::AddinDisabledNote))
                     .toStdU16String();
  request.type = MB_OK | MB_ICONWARNING;
  auto box = qm::host::BuildQtMessageBox(request);
  box->setWindowTitle(QString::fromStdU16String(request.caption));
  box->show();
  g.settle(50);
  g.save(box.get(), "mailhost", "11_addin_failed");
  box->close();
  qm::mailclient::CloseProfile();
}


void SetOption(const char* name, const std::string& value) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\Office Outlook", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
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

// The product's add-in as an installation leaves it: registered, the paths
// of its libraries, the language (1033 Chinese, any other code English).
void render_product(gallery& g) {
  bool chinese = g.language == 0;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path scratch = g.documents_dir.parent_path();
  setenv("QM_MAILSTORE", (scratch / "product_profile.db").c_str(), 1);
  qm::mailclient::CloseProfile();
  qm::host::SetLanguage(chinese ? qm::host::Language::Chinese : qm::host::Language::English);
  // Only the product's add-in: the test add-in of the other pictures is
  // taken out of the mail client's list.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\Addins\\QmTest.Addin");
  HMODULE module = LoadLibraryA((bin / "qm_sync_ouladin.so").c_str());
  auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
  if (!registerServer || FAILED(registerServer())) {
    std::fprintf(stderr, "qm_ui_gallery: the product's add-in cannot be registered\n");
    ++g.failures;
    return;
  }
  SetOption("LanguagePath", (bin / "qm_sync_language.so").string());
  SetOption("DllPath", (bin / "qm_sync_form.so").string());
  SetOption("LanguageCode", chinese ? DWORD{1033} : DWORD{2052});
  FillProfile(chinese);
  {
    qm::host::MailHost host;
    host.Start();
    qm::host::MainWindow* window = host.window();
    window->resize(900, 560);
    g.settle(100);
    g.save(window, "product", "1_main");
    QMenu* menu = nullptr;
    QToolButton* popupButton = nullptr;
    for (const auto& popup : host.barSet().FindControls(u"", qm::office::kControlPopup)) {
      if (popup->caption() != u"QUMO") continue;
      menu = window->commandBars()->MenuFor(popup.get());
      popupButton = window->commandBars()->ButtonFor(popup.get());
    }
    if (menu && popupButton) {
      menu->popup(popupButton->mapToGlobal(QPoint(0, popupButton->height())));
      g.settle(100);
      g.save(WithMenu(window, menu).get(), "product", "2_menu_open");
      menu->hide();
    } else {
      std::fprintf(stderr, "qm_ui_gallery: the product's QUMO menu is missing\n");
      ++g.failures;
    }
    // The add-in ends the process when it is disconnected; the gallery
    // goes on.
    auto previous = qm::platform::SetExitProcessHandler([](UINT) {});
    host.Shutdown();
    qm::platform::SetExitProcessHandler(previous);
  }
  qm::mailclient::CloseProfile();
  // The add-in handed the library its own callbacks: the gallery's again.
  g.library.navigate(g.language);
}

}  // namespace

QM_GALLERY_FAMILY("mailhost", render_mailhost);
QM_GALLERY_FAMILY("product", render_product);

}  // namespace qm::gallery
