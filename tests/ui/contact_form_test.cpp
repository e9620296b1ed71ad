// The contact selection window: rows and scrolling, ticking, and the
// selection handed to the add-in after the user confirms.

#include "contact_form.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_library.h"
#include "host_recorders.h"
#include "select_contact.h"
#include "window_test_fixture.h"

namespace qm::ui {
namespace {

using qm::test::MessageBoxRecorder;

// The contacts of a test, as the add-in would hand them over.
struct Contacts {
  std::vector<std::string> emails;
  std::vector<std::string> names;
  std::vector<bool> named;
  std::vector<contact_entry> entries;
  contact_list list{};

  explicit Contacts(int count) {
    for (int i = 0; i < count; ++i) {
      emails.push_back("friend" + std::to_string(i) + "@example.com");
      // Every third name is Chinese (code page 936), every seventh missing.
      names.push_back(i % 3 == 0 ? "\xD5\xC5\xC8\xFD" + std::to_string(i) : "Friend " + std::to_string(i));
      named.push_back(i % 7 != 6);
    }
    for (int i = 0; i < count; ++i) {
      entries.push_back({emails[i].data(), named[i] ? names[i].data() : nullptr});
    }
    list.entries = entries.data();
    list.count = count;
    list.capacity = count;
  }
};

struct SentContact {
  std::string email;
  std::string name;
  const char* email_pointer;
  const char* name_pointer;
};
struct SentSelection {
  std::vector<SentContact> contacts;
  int selected = -1;
  int offered = -1;
  bool zero_beyond = true;
};
std::vector<SentSelection> g_sent;

// Reads everything during the call: the copies must be valid now.
void record_invitations(contact_selection* selection) {
  SentSelection sent;
  sent.selected = selection->selected;
  sent.offered = selection->offered;
  for (int i = 0; i < selection->selected; ++i) {
    const contact_entry& entry = selection->entries[i];
    sent.contacts.push_back({entry.email, entry.name, entry.email, entry.name});
  }
  for (int i = selection->selected; i < selection->offered; ++i) {
    sent.zero_beyond = sent.zero_beyond && !selection->entries[i].email && !selection->entries[i].name;
  }
  g_sent.push_back(sent);
}

class ContactFormTest : public qm::test::UiTest {
 protected:
  void SetUp() override {
    UseLanguage(1);
    g_sent.clear();
    callbacks().send_invitations = &record_invitations;
    form_ = std::make_unique<TForm9>();
  }
  void TearDown() override {
    form_.reset();
    callbacks() = navigation_callbacks{};
  }
  // The row widgets on the list panel, top to bottom.
  std::vector<QCheckBox*> Ticks() {
    std::vector<QCheckBox*> ticks;
    for (QCheckBox* box : Panel2()->findChildren<QCheckBox*>()) ticks.push_back(box);
    std::sort(ticks.begin(), ticks.end(), [](QCheckBox* a, QCheckBox* b) { return a->y() < b->y(); });
    return ticks;
  }
  std::vector<QLabel*> Labels() {
    const QList<QLabel*> found = Panel2()->findChildren<QLabel*>();
    std::vector<QLabel*> labels(found.begin(), found.end());
    std::sort(labels.begin(), labels.end(),
              [](QLabel* a, QLabel* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    return labels;
  }
  QFrame* Panel2() { return form_->findChild<QFrame*>("Panel2"); }
  QScrollBar* ScrollBar() { return form_->findChild<QScrollBar*>("ScrollBar1"); }
  void Click(const char* button) { QTest::mouseClick(form_->findChild<QPushButton*>(button), Qt::LeftButton); }

  std::unique_ptr<TForm9> form_;
};

TEST_F(ContactFormTest, RowsAndScrollRange) {
  struct Case {
    int contacts;
    int scroll_maximum;
    int panel_height;
  } cases[] = {{0, 0, 321}, {3, 0, 321}, {13, 0, 321}, {14, 12, 333}, {40, 584, 905}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contacts);
    Contacts contacts(c.contacts);
    form_->fill(&contacts.list);
    EXPECT_TRUE(form_->isVisible());
    const std::vector<QCheckBox*> ticks = Ticks();
    ASSERT_EQ(static_cast<int>(ticks.size()), c.contacts);
    for (int i = 0; i < c.contacts; ++i) {
      EXPECT_EQ(ticks[i]->geometry(), QRect(285, 25 + 22 * i, 15, 15));
      EXPECT_TRUE(ticks[i]->isChecked());
      EXPECT_EQ(ticks[i]->text(), QString::number(i));
    }
    EXPECT_EQ(ScrollBar()->maximum(), c.scroll_maximum);
    EXPECT_EQ(Panel2()->height(), c.panel_height);
  }
}

TEST_F(ContactFormTest, FortyContactsScroll) {
  Contacts contacts(40);
  form_->fill(&contacts.list);
  ScrollBar()->setValue(12);
  EXPECT_EQ(Panel2()->y(), -12);
  // Scrolled to the end, the last row sits inside the visible list.
  ScrollBar()->setValue(ScrollBar()->maximum());
  const QCheckBox* last = Ticks().back();
  const int top_in_list = Panel2()->y() + last->y();
  EXPECT_GE(top_in_list, 0);
  EXPECT_LE(top_in_list + last->height(), 321);
  // The wheel over the list moves it back up.
  QWheelEvent wheel(QPointF(100, 100), Panel2()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Panel2(), &wheel);
  EXPECT_LT(ScrollBar()->value(), ScrollBar()->maximum());
  EXPECT_EQ(Panel2()->y(), -ScrollBar()->value());
}

TEST_F(ContactFormTest, RowsShowNamesAndAddresses) {
  Contacts contacts(7);
  form_->fill(&contacts.list);
  const std::vector<QLabel*> labels = Labels();
  ASSERT_EQ(labels.size(), 14u);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("张三0"));
  EXPECT_EQ(labels[0]->geometry(), QRect(4, 25, 102, 17));
  EXPECT_EQ(labels[1]->text(), "friend0@example.com");
  EXPECT_EQ(labels[1]->geometry(), QRect(114, 25, 142, 17));
  EXPECT_EQ(labels[2]->text(), "Friend 1");
  EXPECT_EQ(labels[12]->text(), "");  // the seventh has no name
  EXPECT_EQ(labels[13]->text(), "friend6@example.com");
}

TEST_F(ContactFormTest, SendHandsOverExactlyTheTickedContacts) {
  MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  Contacts contacts(40);
  form_->fill(&contacts.list);
  const std::vector<QCheckBox*> ticks = Ticks();
  for (int row : {0, 17, 39}) {
    ScrollBar()->setValue(std::max(0, ticks[row]->y() - 100));
    QTest::mouseClick(ticks[row], Qt::LeftButton);
    ASSERT_FALSE(ticks[row]->isChecked()) << row;
  }
  Click("Button3");

  const auto asked = boxes.Boxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, u"点击确定将会对您选择的好友发一封默认的软件使用推荐信.");
  EXPECT_EQ(asked[0].caption, u"发送提示");
  EXPECT_EQ(asked[0].type & MB_TYPEMASK, MB_OKCANCEL);

  ASSERT_EQ(g_sent.size(), 1u);
  const SentSelection& sent = g_sent[0];
  EXPECT_EQ(sent.selected, 37);
  EXPECT_EQ(sent.offered, 40);
  EXPECT_TRUE(sent.zero_beyond);
  std::size_t next = 0;
  for (int i = 0; i < 40; ++i) {
    if (i == 0 || i == 17 || i == 39) continue;
    ASSERT_LT(next, sent.contacts.size());
    EXPECT_EQ(sent.contacts[next].email, contacts.emails[i]);
    EXPECT_EQ(sent.contacts[next].name, contacts.named[i] ? contacts.names[i] : "");
    // Copies of their own, not the add-in's texts.
    EXPECT_NE(sent.contacts[next].email_pointer, contacts.emails[i].data());
    EXPECT_NE(sent.contacts[next].name_pointer, contacts.names[i].data());
    ++next;
  }
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(ContactFormTest, CancelKeepsEverything) {
  MessageBoxRecorder boxes;
  boxes.Answer(IDCANCEL);
  Contacts contacts(3);
  form_->fill(&contacts.list);
  Click("Button3");
  EXPECT_TRUE(g_sent.empty());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Ticks().size(), 3u);
}

TEST_F(ContactFormTest, ClearAllThenSendHandsOverNothingSelected) {
  MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  Contacts contacts(5);
  form_->fill(&contacts.list);
  Click("Button2");
  for (QCheckBox* tick : Ticks()) EXPECT_FALSE(tick->isChecked());
  Click("Button1");
  for (QCheckBox* tick : Ticks()) EXPECT_TRUE(tick->isChecked());
  form_->findChild<QAction*>("N2")->trigger();
  for (QCheckBox* tick : Ticks()) EXPECT_FALSE(tick->isChecked());
  Click("Button3");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].selected, 0);
  EXPECT_EQ(g_sent[0].offered, 5);
  EXPECT_TRUE(g_sent[0].zero_beyond);
}

TEST_F(ContactFormTest, EmptyListSendsAnEmptySelection) {
  MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  Contacts contacts(0);
  form_->fill(&contacts.list);
  Click("Button1");  // nothing to tick
  Click("Button3");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].selected, 0);
  EXPECT_EQ(g_sent[0].offered, 0);
}

TEST_F(ContactFormTest, WithoutCallbackSendOnlyClears) {
  callbacks().send_invitations = nullptr;
  MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  Contacts contacts(3);
  form_->fill(&contacts.list);
  Click("Button3");
  EXPECT_TRUE(g_sent.empty());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(ContactFormTest, QuitHidesAndKeepsTheRowsAndTicks) {
  Contacts contacts(4);
  form_->fill(&contacts.list);
  QTest::mouseClick(Ticks()[2], Qt::LeftButton);
  form_->findChild<QAction*>("N3")->trigger();
  EXPECT_FALSE(form_->isVisible());
  form_->show_window();
  const std::vector<QCheckBox*> ticks = Ticks();
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_TRUE(ticks[1]->isChecked());
  EXPECT_FALSE(ticks[2]->isChecked());
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(Ticks().size(), 4u);
}

}  // namespace
}  // namespace qm::ui
