/*
 * Drives the add-in's callbacks the way the user-interface library calls them, against an
 * in-process mail client whose profile path is set per test. The fixture binds the test UI library
 * and hands it the navigation block before each test. Calls then come in through ui_.Navigation()
 * and are recorded by ui_, while message boxes go to boxes_. State in addin() outlives a test:
 * TearDown releases the application and empties the three run slots, while the settings block is
 * allocated once and refilled from the options each time.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "addin_callbacks.h"
#include "addin_state.h"
#include "addin_test_support.h"
#include "host_recorders.h"
#include "invitations.h"
#include "item_text.h"
#include "library_bridge.h"
#include "mailclient/mailclient.h"
#include "qm_service_hosts.h"
#include "qm_text_field.h"
#include "settings.h"
#include "temp_dir.h"
#include "ui_recorder/test_ui_library.h"

namespace {

using qm::test::OptionDword;
using qm::test::OptionString;

class CallbacksTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before CloseProfile and CreateApplication below, so both run with this test's own
    // temporary path.
    setenv("QM_MAILSTORE", (dir_.path() / "profile.db").c_str(), 1);
    qm::mailclient::CloseProfile();
    reset_bindings();
    qm::test::InstallOptions(qm::test::TestUiLibrary().string());
    // Binding must succeed before the navigation block can be handed over, and both are asserted
    // so no test runs against half-bound libraries.
    ASSERT_TRUE(bind_libraries());
    ASSERT_TRUE(hand_over_navigation());
    // Language 1 is the table the expectations compare against, through qm::test::Text(1, row) and
    // the English strings; a test that needs another language sets it itself.
    addin().language_index = 1;
    application_ = qm::mailclient::CreateApplication();
    addin().application = application_.p;
    if (addin().settings == nullptr) {
      // Allocated zeroed only when no earlier test left one; TearDown never frees it, so later
      // tests reuse the same block and load_settings refills it from the options just installed.
      addin().settings = static_cast<account_settings*>(std::calloc(1, sizeof(account_settings)));
    }
    load_settings(*addin().settings);
    // Drops the calls recorded while binding, so each test sees only its own.
    ui_.Clear();
  }
  void TearDown() override {
    // The add-in's reference is released before the fixture's own, and the run slots are emptied
    // so a run from one test never appears in the next.
    addin().application.Release();
    addin().general_run.reset();
    addin().backup_run.reset();
    addin().restore_run.reset();
    application_.Release();
    qm::mailclient::CloseProfile();
  }

  void AddContact(const char16_t* full_name, const char16_t* email1, const char16_t* email2 = u"") {
    CComQIPtr<_ContactItem> contact(application_->CreateItem(olContactItem).p);
    contact->PutFullName(CComBSTR(full_name));
    contact->PutEmail1Address(CComBSTR(email1));
    contact->PutEmail2Address(CComBSTR(email2));
    contact->Save();
  }

  qm::test::TempDir dir_;
  CComPtr<_Application> application_;
  qm::test::TestUi ui_;
  qm::test::MessageBoxRecorder boxes_;
};

std::string Ansi(const CComBSTR& text) { return qm::pcsync::ansi_from_wide(text.view()); }

TEST_F(CallbacksTest, RecommendingOffersOnlyContactsWithAnAddressInAListSizedByTheFolder) {
  AddContact(u"Ada Lovelace", u"ada@example.org");
  AddContact(u"No Mail", u"");
  AddContact(u"", u"", u"second@example.org");  // only the second address, no name
  AddContact(u"张三", u"zhang@example.cn");
  AddContact(u"Nobody", u"");
  recommend_to_friends(application_);
  // Five contacts, three with some address: the list holds those three, and its header reads 3/5,
  // offered over the folder's count. A contact with only a second address is offered by that
  // address with (null) for its missing name. Names are compared in the ANSI code page, hence the
  // conversion of the Chinese name.
  EXPECT_EQ(ui_.Calls(), std::vector<std::string>{"SetQumoWindow 6 1 data"});
  const std::string zhang = qm::pcsync::ansi_from_wide(u"张三");
  EXPECT_EQ(ui_.Contacts(), "3/5: ada@example.org Ada Lovelace; second@example.org (null); zhang@example.cn " +
                                zhang + ";");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(CallbacksTest, RecommendingWithNoContactsSaysSoAndOpensNothing) {
  // With no contact at all, the only result is the message box; the recommendation window is never
  // opened.
  recommend_to_friends(application_);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, u"找不到可以推荐的好友邮箱");
  EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(CallbacksTest, InvitationsGoToTheOutboxForEverySelectedAddress) {
  copy_text_field(addin().settings->user, "10000001");
  addin().language_index = 0;  // the Chinese invitation carries the greeting and the link
  // The third entry has no address and is skipped, so three entries yield two mails.
  contact_entry entries[3] = {{const_cast<char*>("ada@example.org"), const_cast<char*>("Ada")},
                              {const_cast<char*>("bob@example.org"), nullptr},
                              {nullptr, const_cast<char*>("no address")}};
  contact_selection selection{entries, 3, 3};
  ui_.Navigation()->send_invitations(&selection);

  CComPtr<_Items> outbox = application_->GetNamespace(CComBSTR(u"MAPI"))->GetDefaultFolder(olFolderOutbox)->GetItems();
  ASSERT_EQ(outbox->GetCount(), 2);
  const std::string link = "http://" QM_WEB_HOST "/register.htm?10000001";
  EXPECT_EQ(invitation_link(*addin().settings), link);
  std::vector<std::string> to;
  for (CComPtr<IDispatch> item = outbox->GetFirst(); item; item = outbox->GetNext()) {
    CComQIPtr<_MailItem> mail(item.p);
    ASSERT_TRUE(mail);
    const CComBSTR address = mail->GetTo();
    const CComBSTR subject = mail->GetSubject();
    const CComBSTR body = mail->GetBody();
    to.push_back(Ansi(address));
    EXPECT_EQ(Ansi(subject), qm::test::Text(0, 40));
    const std::string text = Ansi(body);
    // Every body carries the account's link and no unfilled %s placeholder.
    EXPECT_NE(text.find(link), std::string::npos) << text;
    EXPECT_EQ(text.find("%s"), std::string::npos);
    // A named entry's body opens with the name and a colon; an entry without a name opens with a
    // space instead.
    if (Ansi(address) == "ada@example.org") {
      EXPECT_EQ(text.rfind("Ada:\r\n", 0), 0u) << text;
    } else {
      EXPECT_EQ(text.rfind(" ", 0), 0u) << text;
    }
  }
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (std::vector<std::string>{"ada@example.org", "bob@example.org"}));

  // A selection whose middle count is 0, and a null selection, both add nothing to the two mails
  // already in the outbox.
  contact_selection none{entries, 0, 3};
  ui_.Navigation()->send_invitations(&none);
  ui_.Navigation()->send_invitations(nullptr);
  EXPECT_EQ(outbox->GetCount(), 2);
}

TEST_F(CallbacksTest, TheLinkPercentEncodesTheAccount) {
  account_settings settings{};
  // Worked example: the space becomes %20 and the ampersand %26, giving a%20b%26c.
  copy_text_field(settings.user, "a b&c");
  EXPECT_EQ(invitation_link(settings), "http://" QM_WEB_HOST "/register.htm?a%20b%26c");
}

TEST_F(CallbacksTest, SavingWithAutoSaveStoresTheAccountAndWithoutRemovesIt) {
  // Starts from the add-in's loaded settings, so fields the test leaves alone keep their current
  // values.
  account_settings rec = *addin().settings;
  rec.auto_save = 1;
  copy_text_field(rec.user, "10000002");
  copy_text_field(rec.password, "secret2");
  copy_text_field(rec.address, "http://127.0.0.1:8080/sync");
  copy_text_field(rec.contacts_database, "");  // empty: the add-in's own value stays
  rec.port = 8080;
  ui_.Navigation()->save_settings(&rec);
  // With auto_save 1, the account, address and port are written to the options, and the password
  // survives a fresh load_settings.
  EXPECT_EQ(OptionDword("AutoSave"), 1);
  EXPECT_EQ(OptionString("User"), "10000002");
  EXPECT_EQ(OptionString("Address"), "http://127.0.0.1:8080/sync");
  EXPECT_EQ(OptionDword("Port"), 8080);
  EXPECT_EQ(OptionString("Contact"), "cont");
  EXPECT_STREQ(addin().settings->password, "secret2");
  account_settings reloaded{};
  load_settings(reloaded);
  EXPECT_STREQ(reloaded.password, "secret2");

  // Turning auto_save off clears User to empty and removes Pass altogether (OptionDword gives -1),
  // but leaves Address as it was.
  rec.auto_save = 0;
  ui_.Navigation()->save_settings(&rec);
  EXPECT_EQ(OptionDword("AutoSave"), 0);
  EXPECT_EQ(OptionString("User"), "");
  EXPECT_EQ(OptionDword("Pass"), -1);
  EXPECT_EQ(OptionString("Address"), "http://127.0.0.1:8080/sync");
}

TEST_F(CallbacksTest, StartRunOfAnUnknownKindDoesNothing) {
  // Kinds outside the known ones, here 5 and -1, record no call, show no box and create no run.
  ui_.Navigation()->start_run(5, nullptr);
  ui_.Navigation()->start_run(-1, nullptr);
  EXPECT_TRUE(ui_.Calls().empty());
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(addin().general_run, nullptr);
}

TEST_F(CallbacksTest, AWizardRunThatCannotStartIsToldAndEndsAsFailed) {
  *addin().settings->user = '\0';
  ui_.Navigation()->start_run(RUN_BACKUP, nullptr);
  ui_.Navigation()->start_run(RUN_RESTORE, nullptr);
  EXPECT_EQ(ui_.Calls(), (std::vector<std::string>{"run_finished 0 1", "run_finished 1 1"}));
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[0].text, u"Account Illegal");
  // The backup run object is still created and keeps status PC_SYNC_OK, even though it never
  // started.
  ASSERT_NE(addin().backup_run, nullptr);
  EXPECT_EQ(addin().backup_run->status(), PC_SYNC_OK);

  ui_.Clear();
  // A two-way run with the same empty account only adds a third box; it makes no library call.
  ui_.Navigation()->start_run(RUN_TWO_WAY, nullptr);
  EXPECT_TRUE(ui_.Calls().empty());
  EXPECT_EQ(boxes_.Boxes().size(), 3u);
}

}  // namespace
