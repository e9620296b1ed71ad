/*
 * Checks the mail host's main window against a real profile in a temporary directory. Items are
 * made through the mailclient API, or by other processes, before or while the host runs. The tests
 * check the window's item list, its item forms and the profile itself. Changes from child
 * processes arrive on their own, so those checks poll with WaitFor instead of checking once.
 * Further tests run the mailhost binary without a display, check its argument handling, route a
 * close through a registered test add-in, and render the gallery's screenshots in both languages.
 */
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <fstream>
#include <functional>

#include "../platform/child_process.h"
#include "host_fixture.h"
#include "item_form.h"
#include "mail_host.h"
#include "mailclient/mailclient.h"
#include "main_window.h"
#include "win32/registry.h"

namespace {

using qm::host::FolderKind;
using qm::host::ItemForm;
using qm::host::MailHost;

class MainWindowTest : public qm::test::HostTest {
 protected:
  CComPtr<_NameSpace> Names() {
    // Each call makes its own application object and returns its "MAPI" namespace, so reads go
    // through the profile rather than through anything the window holds.
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    return app->GetNamespace(CComBSTR(u"MAPI"));
  }

  QString SaveContact(const char16_t* first, const char16_t* last) {
    CComPtr<_Application> app = qm::mailclient::CreateApplication();
    CComQIPtr<_ContactItem> contact(app->CreateItem(olContactItem));
    contact->PutFirstName(CComBSTR(first));
    contact->PutLastName(CComBSTR(last));
    contact->Save();
    // Returns the saved contact's EntryID, which later opens or deletes the item.
    return QString::fromStdU16String(std::u16string(contact->GetEntryID().view()));
  }

  static QStringList Column(QTreeWidget* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) texts << list->topLevelItem(row)->text(column);
    return texts;
  }

  // Waits (pumping events) until `done` holds; false after `ms`.
  template <typename Done>
  static bool WaitFor(Done done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms with QTest::qWait, which keeps processing events so the window can react
    // while the test waits.
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QTest::qWait(20);
    }
    return true;
  }
};

TEST_F(MainWindowTest, ChangesMadeByOtherProcessesAppearWithoutAnyAction) {
  QString ada = SaveContact(u"Ada", u"Lovelace");
  MailHost host;
  host.Start();
  QTreeWidget* items = host.window()->itemList();
  EXPECT_EQ(host.window()->currentFolder(), FolderKind::Contacts);
  // Only the contact saved above exists, and the host opens on the contacts folder.
  ASSERT_EQ(items->topLevelItemCount(), 1);

  const std::string mailstore = (qm::test::BinDir() / "qm_mailstore").string();
  const std::string card = (dir_.path() / "grace.vcf").string();
  {
    std::ofstream out(card, std::ios::binary);
    // A vCard 2.1 card with CRLF line ends, which the import step reads.
    out << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Hopper;Grace\r\nEMAIL;INTERNET:grace@example.org\r\nEND:VCARD\r\n";
  }
  std::string written;  // the EntryID profile_writer prints
  // The steps run in order and depend on each other. The edit step needs the EntryID the save step
  // printed. After the delete, two rows remain, the imported card and the edited contact.
  struct Step {
    const char* name;
    std::function<std::vector<std::string>()> command;
    std::function<bool()> shows;
  } steps[] = {
      {"qm_mailstore import", [&] { return std::vector<std::string>{mailstore, "import", "contacts", card}; },
       [&] { return Column(items, 2).contains("grace@example.org"); }},
      {"another program saves",
       [&] {
         return std::vector<std::string>{(qm::test::BinDir() / "testlib" / "profile_writer").string(), "Alan", "Turing",
                                         "alan@example.org"};
       },
       [&] { return Column(items, 2).contains("alan@example.org"); }},
      {"qm_mailstore edit",
       [&] { return std::vector<std::string>{mailstore, "edit", written, "Email1Address=turing@example.org"}; },
       [&] { return Column(items, 2).contains("turing@example.org") && !Column(items, 2).contains("alan@example.org"); }},
      {"qm_mailstore delete", [&] { return std::vector<std::string>{mailstore, "delete", ada.toStdString()}; },
       [&] { return items->topLevelItemCount() == 2 && !Column(items, 0).contains("Ada Lovelace"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto result = qm::test::RunChild(step.command());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The EntryID is taken the first time the save step runs, trimmed of its newline, before the
    // edit step builds its command line.
    if (written.empty() && std::string(step.name) == "another program saves") {
      written = QString::fromStdString(result.out).trimmed().toStdString();
    }
    // On a timeout, the names in column 0 are printed to show what the list held.
    EXPECT_TRUE(WaitFor(step.shows)) << Column(items, 0).join(", ").toStdString();
  }
}

TEST_F(MainWindowTest, FoldersShowTheirOwnItems) {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  CComQIPtr<_TaskItem> task(app->CreateItem(olTaskItem));
  task->PutSubject(CComBSTR(u"写报告"));
  task->PutComplete(VARIANT_TRUE);
  task->Save();
  CComQIPtr<_AppointmentItem> meeting(app->CreateItem(olAppointmentItem));
  meeting->PutSubject(CComBSTR(u"Review"));
  meeting->PutLocation(CComBSTR(u"Room 2"));
  meeting->Save();

  MailHost host;
  host.Start();
  // Only a task and an appointment were saved, so the contacts folder is empty. The task row reads
  // subject, an empty second column and "Yes" for complete. The calendar row is checked after the
  // loop.
  struct Case {
    FolderKind folder;
    int rows;
    QStringList firstRow;
  } cases[] = {{FolderKind::Contacts, 0, {}},
               {FolderKind::Tasks, 1, {"写报告", "", "Yes"}},
               {FolderKind::Calendar, 1, {}},
               {FolderKind::Outbox, 0, {}}};
  for (const Case& c : cases) {
    host.window()->SelectFolder(c.folder);
    QTreeWidget* items = host.window()->itemList();
    ASSERT_EQ(items->topLevelItemCount(), c.rows) << static_cast<int>(c.folder);
    if (!c.firstRow.isEmpty()) {
      QStringList row;
      for (int col = 0; col < items->columnCount(); ++col) row << items->topLevelItem(0)->text(col);
      EXPECT_EQ(row, c.firstRow);
    }
  }
  // In the calendar list the subject is column 0 and the location column 3.
  host.window()->SelectFolder(FolderKind::Calendar);
  EXPECT_EQ(host.window()->itemList()->topLevelItem(0)->text(0), "Review");
  EXPECT_EQ(host.window()->itemList()->topLevelItem(0)->text(3), "Room 2");
}

TEST_F(MainWindowTest, AnEditInTheItemFormIsSavedToTheProfile) {
  QString id = SaveContact(u"Ada", u"Byron");
  MailHost host;
  host.Start();
  // An EntryID opens the form of an existing item; its editors are looked up by property name.
  ItemForm* form = host.window()->OpenItem(FolderKind::Contacts, id);
  ASSERT_TRUE(form);
  auto* last = qobject_cast<QLineEdit*>(form->editor("LastName"));
  auto* mail = qobject_cast<QLineEdit*>(form->editor("Email1Address"));
  auto* notes = qobject_cast<QPlainTextEdit*>(form->editor("Body"));
  ASSERT_TRUE(last && mail && notes);
  EXPECT_EQ(last->text(), "Byron");
  // Selecting all makes the typed text replace "Byron". The mail and notes editors start empty, so
  // their text is simply typed in.
  last->selectAll();
  QTest::keyClicks(last, "Lovelace");
  QTest::keyClicks(mail, "ada@example.org");
  QTest::keyClicks(notes, "first programmer");
  auto* save = form->findChild<QPushButton*>("saveButton");
  ASSERT_TRUE(save);
  QTest::mouseClick(save, Qt::LeftButton);
  ProcessEvents();

  // The item is read back through a fresh namespace, so the values come from the profile and not
  // from the form.
  CComQIPtr<_ContactItem> saved(Names()->GetItemFromID(CComBSTR(id.toStdU16String())));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->GetLastName() == std::u16string_view(u"Lovelace"));
  EXPECT_TRUE(saved->GetFirstName() == std::u16string_view(u"Ada"));
  EXPECT_TRUE(saved->GetEmail1Address() == std::u16string_view(u"ada@example.org"));
  EXPECT_TRUE(saved->GetBody() == std::u16string_view(u"first programmer"));
  EXPECT_EQ(saved->GetBirthday(), olNoDate) << "an empty date stays unset";
  // The list row is updated too; column 2 holds the contact's mail address.
  EXPECT_TRUE(host.window()->itemList()->topLevelItem(0)->text(2) == "ada@example.org");
}

TEST_F(MainWindowTest, NewItemsAreAddedAndDeletedItemsGo) {
  MailHost host;
  host.Start();
  host.window()->SelectFolder(FolderKind::Tasks);
  // An empty id opens a form for a new item in that folder.
  ItemForm* form = host.window()->OpenItem(FolderKind::Tasks, {});
  ASSERT_TRUE(form);
  QTest::keyClicks(qobject_cast<QLineEdit*>(form->editor("Subject")), "Pay the rent");
  auto* due = qobject_cast<QDateEdit*>(form->editor("DueDate"));
  ASSERT_TRUE(due);
  EXPECT_EQ(due->text(), "None");
  // The calendar of an empty date opens on this month, not on the placeholder's.
  QTest::mouseClick(due, Qt::LeftButton, {}, QPoint(due->width() - 8, due->height() / 2));
  ASSERT_TRUE(due->calendarWidget()->isVisible());
  EXPECT_EQ(due->calendarWidget()->yearShown(), QDate::currentDate().year());
  EXPECT_EQ(due->calendarWidget()->monthShown(), QDate::currentDate().month());
  // Escape closes the calendar before the date is set directly.
  QTest::keyClick(due->calendarWidget(), Qt::Key_Escape);
  due->setDate(QDate(2027, 1, 31));
  ASSERT_TRUE(form->SaveItem());
  QTreeWidget* items = host.window()->itemList();
  ASSERT_EQ(items->topLevelItemCount(), 1);
  EXPECT_EQ(items->topLevelItem(0)->text(0), "Pay the rent");
  // The due date is shown in the list as year-month-day.
  EXPECT_EQ(items->topLevelItem(0)->text(1), "2027-01-31");

  items->setCurrentItem(items->topLevelItem(0));
  // The recorder answers the next confirmation box: No keeps the item, Yes deletes it. Both boxes
  // are recorded, and the first one names the item.
  boxes_->Answer(IDNO);
  host.window()->DeleteSelected();
  EXPECT_EQ(items->topLevelItemCount(), 1) << "No keeps the item";
  boxes_->Answer(IDYES);
  host.window()->DeleteSelected();
  EXPECT_EQ(items->topLevelItemCount(), 0);
  ASSERT_EQ(boxes_->Boxes().size(), 2u);
  EXPECT_NE(boxes_->Boxes()[0].text.find(u"Pay the rent"), std::u16string::npos);
  // The deletion reached the profile: its tasks folder is empty.
  EXPECT_EQ(Names()->GetDefaultFolder(olFolderTasks)->GetItems()->GetCount(), 0);
}

TEST_F(MainWindowTest, OutboxMailsOpenReadOnly) {
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  CComQIPtr<_MailItem> mail(app->CreateItem(olMailItem));
  mail->PutTo(CComBSTR(u"friend@example.org"));
  mail->PutSubject(CComBSTR(u"Invitation"));
  // Sending places the mail in the outbox, which is what the host then lists.
  mail->Send();

  MailHost host;
  host.Start();
  host.window()->SelectFolder(FolderKind::Outbox);
  QTreeWidget* items = host.window()->itemList();
  ASSERT_EQ(items->topLevelItemCount(), 1);
  EXPECT_EQ(items->topLevelItem(0)->text(1), "Invitation");
  EXPECT_FALSE(host.window()->OpenItem(FolderKind::Outbox, {})) << "no new mail from here";
  // Each row keeps its item's EntryID as user data in column 0.
  ItemForm* form = host.window()->OpenItem(FolderKind::Outbox, items->topLevelItem(0)->data(0, Qt::UserRole).toString());
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->readOnly());
  EXPECT_FALSE(form->findChild<QPushButton*>("saveButton"));
  auto* to = qobject_cast<QLineEdit*>(form->editor("To"));
  ASSERT_TRUE(to);
  EXPECT_TRUE(to->isReadOnly());
  EXPECT_EQ(to->text(), "friend@example.org");
  // A read-only form has no save button, and SaveItem refuses.
  EXPECT_FALSE(form->SaveItem());
}

TEST_F(MainWindowTest, CloseGoesThroughTheWindowProcedureAnAddinInstalled) {
  ASSERT_EQ(RegisterTestAddin(), 0);
  // With TakeClose 0 the native window is destroyed on close; with 1 it survives, hidden. The
  // add-in is told of the close in both cases.
  struct Case {
    DWORD takeClose;
    bool windowLives;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takeClose);
    // SetUp runs once for both cases, so the add-in's settings and event log are cleared by hand
    // for each one.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QmTestAddin");
    SetAddinFlag("TakeClose", c.takeClose);
    MailHost host;
    host.Start();
    HWND handle = host.window()->handle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(GetActiveWindow(), handle);
    EXPECT_TRUE(IsWindowVisible(handle));
    host.window()->close();
    ProcessEvents();
    // Events the add-in noted so far: connected at startup, startup, then the close.
    EXPECT_EQ(AddinEvents(), "connect:startup;startup;close;");
    EXPECT_FALSE(host.window()->isVisible());
    EXPECT_EQ(IsWindow(handle) != FALSE, c.windowLives);
    EXPECT_EQ(host.window()->handle() != nullptr, c.windowLives);
    EXPECT_FALSE(IsWindowVisible(handle));
    // Shutdown adds the begin-shutdown and disconnect notices.
    host.Shutdown();
    EXPECT_EQ(AddinEvents(), "connect:startup;startup;close;beginshutdown;disconnect;");
    // Whatever WM_QUIT the close left behind ends no later loop.
    MSG msg;
    // Drains every message left in the thread's queue before the next case.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

// Copies this process's environment but drops each entry starting with one of the listed prefixes
// (rfind at 0 is a prefix test). It then adds QM_MAILSTORE for the given profile, so the child
// gets no display and uses that file.
std::vector<std::string> EnvironmentWithoutDisplay(const std::string& profile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "QM_MAILSTORE="}) {
      if (entry.rfind(drop, 0) == 0) entry.clear();
    }
    if (!entry.empty()) env.push_back(entry);
  }
  env.push_back("QM_MAILSTORE=" + profile);
  return env;
}

TEST_F(MainWindowTest, MailhostWithoutADisplayEndsCleanlyWhenToldToClose) {
  struct Case {
    bool withAddin;
    DWORD takeClose;
    const char* events;
  } cases[] = {{false, 0, ""},
               {true, 0, "connect:startup;startup;close;beginshutdown;disconnect;"},
               // The add-in takes the close over and ends the process itself.
               {true, 2, "connect:startup;startup;close;exit;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QmTestAddin");
    if (c.withAddin) {
      ASSERT_EQ(RegisterTestAddin(), 0);
      SetAddinFlag("TakeClose", c.takeClose);
    }
    std::string profile = (dir_.path() / "process.db").string();
    qm::test::ChildProcess child({(qm::test::BinDir() / "mailhost").string()}, EnvironmentWithoutDisplay(profile));
    // The child prints this line once it is running. Only then is it sent SIGTERM, and it must
    // exit with status 0 and leave its profile file behind.
    ASSERT_EQ(child.ReadLine(), "mailhost: ready");
    child.Kill(SIGTERM);
    auto result = child.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(AddinEvents(), c.events);
    EXPECT_TRUE(std::filesystem::exists(profile));
  }
}

TEST_F(MainWindowTest, MailhostRefusesUnknownArguments) {
  // An unknown argument ends with exit code 2 and the usage on stderr; --help ends with 0 and the
  // usage on stdout.
  auto result = qm::test::RunChild({(qm::test::BinDir() / "mailhost").string(), "--frobnicate"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("Usage: mailhost"), std::string::npos);
  auto help = qm::test::RunChild({(qm::test::BinDir() / "mailhost").string(), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--profile FILE"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheGalleryRendersTheHostsWindowsInBothLanguages) {
  // The gallery program writes its PNG files into the test directory and must exit with status 0.
  auto result = qm::test::RunChild({(qm::test::BinDir() / "qm_ui_gallery").string(), dir_.path().string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // For each language, all eleven pictures must load. The main window and the open-menu picture
  // must have the same size but differ, since the menu is drawn over the window.
  for (const char* language : {"zh", "en"}) {
    for (const char* picture : {"1_main", "2_menu_open", "3_calendar", "4_tasks", "5_outbox", "6_contact_form",
                                "7_appointment_form", "8_task_form", "9_mail_form", "10_new_task_form",
                                "11_addin_failed"}) {
      std::string name = std::string(language) + "_mailhost_" + picture + ".png";
      QImage image(QString::fromStdString((dir_.path() / name).string()));
      EXPECT_FALSE(image.isNull()) << name;
    }
    QImage main(QString::fromStdString((dir_.path() / (std::string(language) + "_mailhost_1_main.png")).string()));
    QImage menu(QString::fromStdString((dir_.path() / (std::string(language) + "_mailhost_2_menu_open.png")).string()));
    EXPECT_EQ(main.size(), menu.size());
    EXPECT_NE(main, menu) << "the open menu is drawn over the window";
  }
}

}  // namespace
