#include "office/command_bar_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packed_bitmap.h"

namespace {

using namespace qm::office;

struct RecordingWatcher : CommandBarSet::Watcher {
  std::vector<std::string> events;
  void StructureChanged() override { events.push_back("structure"); }
  void BarChanged(const BarState& bar) override {
    events.push_back("bar " + std::string(bar.name().begin(), bar.name().end()));
  }
  void ControlChanged(const ControlState& control) override {
    events.push_back("control " + std::string(control.caption().begin(), control.caption().end()));
  }
};

std::vector<std::u16string> Tags(const std::vector<std::shared_ptr<ControlState>>& controls) {
  std::vector<std::u16string> tags;
  for (const auto& c : controls) tags.push_back(c->tag());
  return tags;
}

TEST(CommandBarState, ControlsGoWherePositionSaysAndBarNamesAreUnique) {
  CommandBarSet set;
  auto bar = set.Add(u"Tools", kBarTop, true);
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->visible());
  EXPECT_FALSE(set.Add(u"TOOLS", kBarTop, true));
  EXPECT_EQ(set.Find(u"tools"), bar);

  auto& list = *bar->controls();
  struct Step {
    int type;
    std::optional<int> before;
    std::u16string tag;
  };
  const Step steps[] = {{kControlButton, std::nullopt, u"a"},
                        {kControlButton, 1, u"b"},
                        {kControlPopup, 2, u"c"},
                        {kControlButton, 99, u"d"},
                        {kControlButton, 0, u"e"}};
  for (const auto& step : steps) {
    auto control = list.Add(step.type, step.before, true);
    ASSERT_TRUE(control);
    control->SetTag(step.tag);
  }
  EXPECT_FALSE(list.Add(4, std::nullopt, true));  // a combo box is not offered
  bar->SetVisible(true);
  EXPECT_EQ(Tags(list.controls()), (std::vector<std::u16string>{u"b", u"c", u"a", u"d", u"e"}));
  EXPECT_TRUE(list.controls()[1]->popup_controls());
  EXPECT_FALSE(list.controls()[0]->popup_controls());
}

TEST(CommandBarState, FindsControlsByTagInsidePopupsAndSkipsHiddenOnes) {
  CommandBarSet set;
  auto bar = set.Add(u"Bar", kBarTop, true);
  auto button = bar->controls()->Add(kControlButton, std::nullopt, true);
  button->SetTag(u"Sync");
  auto popup = bar->controls()->Add(kControlPopup, std::nullopt, true);
  auto inner = popup->popup_controls()->Add(kControlButton, std::nullopt, true);
  inner->SetTag(u"Sync");
  auto hidden = popup->popup_controls()->Add(kControlButton, std::nullopt, true);
  hidden->SetTag(u"Sync");
  hidden->SetVisible(false);

  EXPECT_TRUE(set.FindControls(u"Sync").empty()) << "a hidden bar hides its controls";
  bar->SetVisible(true);
  auto found = set.FindControls(u"Sync");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], button);
  EXPECT_EQ(found[1], inner);
  EXPECT_EQ(set.FindControls(u"Sync", kControlButton, true).size(), 3u);
  EXPECT_EQ(set.FindControls(u"", kControlPopup).size(), 1u);
  EXPECT_TRUE(set.FindControls(u"sync").empty()) << "tags compare exactly";
}

TEST(CommandBarState, WatcherHearsOfEveryVisibleChangeOnlyOnce) {
  CommandBarSet set;
  RecordingWatcher watcher;
  set.SetWatcher(&watcher);
  auto bar = set.Add(u"Bar", kBarTop, true);
  auto button = bar->controls()->Add(kControlButton, std::nullopt, true);
  button->SetCaption(u"Go");
  button->SetCaption(u"Go");
  button->SetEnabled(false);
  button->SetTag(u"no redraw for a tag");
  bar->SetVisible(true);
  bar->controls()->Remove(button.get());
  EXPECT_FALSE(bar->controls()->Remove(button.get()));
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"structure", "structure", "control Go", "control Go",
                                                      "bar Bar", "structure"}));
}

TEST(CommandBarState, ClickRunsTheHandlerOfAnEnabledButtonOnly) {
  CommandBarSet set;
  auto bar = set.Add(u"Bar", kBarTop, true);
  auto button = bar->controls()->Add(kControlButton, std::nullopt, true);
  auto popup = bar->controls()->Add(kControlPopup, std::nullopt, true);
  int clicks = 0;
  EXPECT_FALSE(button->Click());
  button->SetClickHandler([&] { ++clicks; });
  popup->SetClickHandler([&] { ++clicks; });
  EXPECT_TRUE(button->Click());
  button->SetEnabled(false);
  EXPECT_FALSE(button->Click());
  EXPECT_FALSE(popup->Click());
  EXPECT_EQ(clicks, 1);
}

TEST(CommandBarState, FaceIsPictureWithMaskAppliedInEitherOrder) {
  CommandBarSet set;
  auto bar = set.Add(u"Bar", kBarTop, true);
  auto button = bar->controls()->Add(kControlButton, std::nullopt, true);
  auto picture = qm::test::PackedBitmap(2, 1, 24, {0x112233, 0x445566});
  auto mask = qm::test::PackedBitmap(2, 1, 1, {0, 1}, {0x000000, 0xFFFFFF});
  EXPECT_TRUE(button->face().empty());
  EXPECT_TRUE(button->SetMask(mask.data(), mask.size()));
  EXPECT_TRUE(button->face().empty()) << "a mask alone is no face";
  EXPECT_FALSE(button->SetPicture(picture.data(), 10));
  EXPECT_TRUE(button->SetPicture(picture.data(), picture.size()));
  ASSERT_EQ(button->face().width, 2);
  EXPECT_EQ(button->face().at(0, 0), 0xFF112233u);
  EXPECT_EQ(button->face().at(1, 0), 0x00445566u);
}

TEST(CommandBarState, RemoveTemporaryKeepsPermanentBarsAndControls) {
  CommandBarSet set;
  auto keep = set.Add(u"Standard", kBarTop, false);
  set.Add(u"Add-in", kBarTop, true);
  keep->controls()->Add(kControlButton, std::nullopt, false)->SetTag(u"kept");
  keep->controls()->Add(kControlButton, std::nullopt, true)->SetTag(u"dropped");
  auto popup = keep->controls()->Add(kControlPopup, std::nullopt, false);
  popup->popup_controls()->Add(kControlButton, std::nullopt, true)->SetTag(u"dropped");
  set.RemoveTemporary();
  ASSERT_EQ(set.bars().size(), 1u);
  EXPECT_EQ(Tags(set.FindControls(u"", 0, true)), (std::vector<std::u16string>{u"kept", u""}));
  EXPECT_TRUE(popup->popup_controls()->controls().empty());
}

}  // namespace
