/*
 * Checks that a CommandBarView keeps Qt tool bars, buttons and menus on a QMainWindow in step with
 * a CommandBarSet as the set changes. The first test draws a bar and then applies a table of
 * changes one after another. After each change it pumps events and compares what the tool bar
 * shows, then checks that enabled state, picture and style reach the button, and that hiding the
 * bar removes its tool bar. The second test checks that a popup control becomes a QMenu whose
 * triggered action runs the control's click handler, even when that handler changes the same
 * popup.
 */
#include "command_bar_view.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "host_fixture.h"
#include "packed_bitmap.h"

namespace {

using namespace qm::office;
using qm::host::CommandBarView;

class CommandBarViewTest : public qm::test::HostTest {
 protected:
  // Flattens a tool bar to what a user would read: "-" for each separator and the text of each
  // visible button. Actions whose widget is not a QToolButton are skipped, so the result can be
  // compared with a plain list.
  QStringList ToolBarTexts(QToolBar* toolBar) {
    QStringList texts;
    for (QAction* action : toolBar->actions()) {
      if (action->isSeparator()) {
        texts << "-";
      } else if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
        // Hidden actions are left out, so the "hide" step expects the caption to disappear rather
        // than stay in the list.
        if (action->isVisible()) texts << button->text();
      }
    }
    return texts;
  }

  // The window the view draws into, and the state the view watches; both live as long as the test.
  QMainWindow window_;
  CommandBarSet set_;
};

TEST_F(CommandBarViewTest, ChangesMadeAfterTheBarIsDrawnShowAtOnce) {
  auto bar = set_.Add(u"Live", kBarTop, true);
  auto first = bar->controls()->Add(kControlButton, std::nullopt, true);
  first->SetCaption(u"One");
  CommandBarView view(&window_, &set_);
  // The bar starts out not visible, so the view has no tool bar for it and ToolBarFor returns null
  // until SetVisible(true).
  EXPECT_FALSE(view.ToolBarFor(bar.get())) << "a hidden bar is not drawn";
  bar->SetVisible(true);
  // Making the bar visible draws it at once: ToolBarFor is asked straight after SetVisible, with
  // no events processed in between.
  QToolBar* toolBar = view.ToolBarFor(bar.get());
  ASSERT_TRUE(toolBar);
  EXPECT_EQ(ToolBarTexts(toolBar), QStringList{"One"});

  // The steps are cumulative, and each one lists the texts expected after all earlier steps.
  // "insert first" passes position 1 and lands before "One", so positions count from 1. "group"
  // shows begin-group as a "-" in front of the control.
  struct Step {
    const char* name;
    std::function<void()> change;
    QStringList texts;
  } steps[] = {
      {"add", [&] { bar->controls()->Add(kControlButton, std::nullopt, true)->SetCaption(u"Two"); }, {"One", "Two"}},
      {"insert first", [&] { bar->controls()->Add(kControlButton, 1, true)->SetCaption(u"Zero"); }, {"Zero", "One", "Two"}},
      {"rename", [&] { first->SetCaption(u"Uno"); }, {"Zero", "Uno", "Two"}},
      {"group", [&] { first->SetBeginGroup(true); }, {"Zero", "-", "Uno", "Two"}},
      {"hide", [&] { first->SetVisible(false); }, {"Zero", "-", "Two"}},
      {"show", [&] { first->SetVisible(true); }, {"Zero", "-", "Uno", "Two"}},
      {"delete", [&] { first->Delete(); }, {"Zero", "Two"}},
  };
  for (const Step& step : steps) {
    step.change();
    ProcessEvents();
    // The tool bar is looked up again after each step rather than reused, so the check holds
    // whether the view updates it in place or draws a new one.
    toolBar = view.ToolBarFor(bar.get());
    ASSERT_TRUE(toolBar) << step.name;
    EXPECT_EQ(ToolBarTexts(toolBar), step.texts) << step.name;
  }

  // After the steps the first control is the one captioned "Zero".
  auto zero = bar->controls()->controls().front();
  // Enabled state reaches the button without any event processing.
  zero->SetEnabled(false);
  EXPECT_FALSE(view.ButtonFor(zero.get())->isEnabled());
  zero->SetEnabled(true);
  EXPECT_TRUE(view.ButtonFor(zero.get())->isEnabled());
  // A 16x16, 24-bit picture whose 256 pixels are all one colour.
  auto picture = qm::test::PackedBitmap(16, 16, 24, std::vector<std::uint32_t>(256, 0x3B7DD8));
  EXPECT_TRUE(view.ButtonFor(zero.get())->icon().isNull());
  zero->SetPicture(picture.data(), picture.size());
  EXPECT_FALSE(view.ButtonFor(zero.get())->icon().isNull());
  // With no style set, a button that has a picture shows its icon only; kButtonCaption then
  // switches it to text only.
  EXPECT_EQ(view.ButtonFor(zero.get())->toolButtonStyle(), Qt::ToolButtonIconOnly) << "automatic style: the face";
  zero->SetStyle(kButtonCaption);
  EXPECT_EQ(view.ButtonFor(zero.get())->toolButtonStyle(), Qt::ToolButtonTextOnly);

  // Hiding the bar removes its tool bar from the window entirely, rather than only hiding it.
  bar->SetVisible(false);
  ProcessEvents();
  EXPECT_FALSE(view.ToolBarFor(bar.get()));
  EXPECT_TRUE(window_.findChildren<QToolBar*>().isEmpty()) << "the old tool bar is gone";
}

TEST_F(CommandBarViewTest, APopupIsAMenuAndAClickInItReachesTheButton) {
  auto bar = set_.Add(u"Menus", kBarTop, true);
  bar->SetVisible(true);
  auto popup = bar->controls()->Add(kControlPopup, std::nullopt, true);
  popup->SetCaption(u"Tools");
  auto entry = popup->popup_controls()->Add(kControlButton, std::nullopt, true);
  entry->SetCaption(u"Do it");
  entry->SetTag(u"do");
  int clicks = 0;
  // The handler counts clicks and also adds an entry to the same popup while its menu is being
  // triggered.
  entry->SetClickHandler([&] {
    ++clicks;
    // A handler that changes the bar while its menu is in use.
    popup->popup_controls()->Add(kControlButton, std::nullopt, true)->SetCaption(u"Added by the click");
  });
  CommandBarView view(&window_, &set_);
  // The popup is drawn both as a menu and as a button carrying the popup's caption.
  QMenu* menu = view.MenuFor(popup.get());
  ASSERT_TRUE(menu);
  EXPECT_EQ(view.ButtonFor(popup.get())->text(), "Tools");
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions()[0]->trigger();
  ProcessEvents();
  EXPECT_EQ(clicks, 1);
  // The menu is fetched again after events are processed, and it then holds the entry the click
  // added as its second action.
  QMenu* redrawn = view.MenuFor(popup.get());
  ASSERT_TRUE(redrawn);
  ASSERT_EQ(redrawn->actions().size(), 2);
  EXPECT_EQ(redrawn->actions()[1]->text(), "Added by the click");
  entry->SetEnabled(false);
  EXPECT_FALSE(view.ActionFor(entry.get())->isEnabled());
  // With the entry disabled, triggering its action leaves the count at 1.
  view.ActionFor(entry.get())->trigger();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
