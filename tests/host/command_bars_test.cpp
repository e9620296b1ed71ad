/*
 * Checks the COM object model, created by CreateCommandBars over a shared CommandBarSet, through
 * which code builds bars, controls and popups and receives button clicks. Each test works through
 * the COM interfaces and then reads the CommandBarSet directly to confirm the change reached the
 * state the host draws from. The fixture notes the live-object count before a test and expects the
 * same count after it has released the collection and the set. That way every test also checks
 * that no reference is left held.
 */
#include "office/command_bars.h"

#include <gtest/gtest.h>

#include <vector>

#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/dispatch_sink.h"
#include "com/object.h"
#include "packed_bitmap.h"

namespace {

using namespace qm::office;

// One event as the recording sink saw it. cancel starts at 1, which is neither VARIANT_FALSE nor
// VARIANT_TRUE, and cancel_type starts at VT_EMPTY, so a missing or wrongly typed cancel argument
// shows up as a mismatch.
struct Click {
  CComPtr<IDispatch> button;
  VARTYPE cancel_type = VT_EMPTY;
  VARIANT_BOOL cancel = 1;
  UINT arguments = 0;
  DISPID member = 0;
};

class CommandBarsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Counted before any object of the test exists, so TearDown can compare against it.
    live_ = qm::com::LiveObjects();
    bars_ = CreateCommandBars(set_);
  }
  void TearDown() override {
    // The COM collection is released before the set; only after both are gone must the live count
    // be back at its starting value.
    bars_ = nullptr;
    set_.reset();
    EXPECT_EQ(qm::com::LiveObjects(), live_) << "every object was released";
  }

  // Adds a control of the given type with the middle arguments omitted and -1, the VARIANT_BOOL
  // true value, as the last one. A failure is recorded with EXPECT and yields a null control,
  // which callers then check.
  CComPtr<CommandBarControl> AddControl(CommandBarControls* controls, LONG type) {
    CComPtr<CommandBarControl> control;
    EXPECT_EQ(controls->Add(CComVariant(type), VariantOmitted(), VariantOmitted(), VariantOmitted(),
                            CComVariant(SHORT{-1}), &control),
              S_OK);
    return control;
  }

  // Builds a sink for the button events interface whose callback appends each call to *clicks, so
  // the vector must outlive any event raised. Argument 0 is kept as the button only when it is
  // VT_DISPATCH. The type of argument 1 is always kept, but its value only when it is a
  // by-reference VARIANT_BOOL.
  CComPtr<IDispatch> RecordingSink(std::vector<Click>* clicks) {
    return qm::com::CreateDispatchSink(DIID__CommandBarButtonEvents, [clicks](DISPID member, DISPPARAMS* params, VARIANT*) {
      Click click;
      click.member = member;
      click.arguments = params->cArgs;
      if (VARIANT* button = DispatchArgument(params, 0); button && button->vt == VT_DISPATCH) {
        click.button = button->pdispVal;
      }
      if (VARIANT* cancel = DispatchArgument(params, 1)) {
        click.cancel_type = cancel->vt;
        if (cancel->vt == (VT_BOOL | VT_BYREF)) click.cancel = *cancel->pboolVal;
      }
      clicks->push_back(click);
      return S_OK;
    });
  }

  long live_ = 0;
  std::shared_ptr<CommandBarSet> set_ = std::make_shared<CommandBarSet>();
  CComPtr<CommandBars> bars_;
};

TEST_F(CommandBarsTest, AnAddInBuildsABarWithAButtonAndAPopupMenu) {
  CComPtr<CommandBar> bar;
  ASSERT_EQ(bars_->Add(CComVariant(u"Test Bar"), CComVariant(LONG{1}), VariantOmitted(), CComVariant(SHORT{-1}), &bar),
            S_OK);
  CComPtr<CommandBar> again;
  // Bar names are compared without regard to case: "test bar" is refused as a duplicate of "Test
  // Bar".
  EXPECT_EQ(bars_->Add(CComVariant(u"test bar"), VariantOmitted(), VariantOmitted(), VariantOmitted(), &again),
            E_INVALIDARG);
  CComPtr<CommandBarControls> controls;
  ASSERT_EQ(bar->get_Controls(&controls), S_OK);
  auto button = AddControl(controls, kControlButton);
  auto popupControl = AddControl(controls, kControlPopup);
  ASSERT_TRUE(button && popupControl);
  // The popup control answers for CommandBarPopup but not for _CommandBarButton.
  CComQIPtr<CommandBarPopup> popup(popupControl);
  ASSERT_TRUE(popup);
  CComQIPtr<_CommandBarButton> notAButton(popupControl);
  EXPECT_FALSE(notAButton);
  EXPECT_EQ(popup->put_Caption(CComBSTR(u"QUMO")), S_OK);
  CComPtr<CommandBarControls> menu;
  ASSERT_EQ(popup->get_Controls(&menu), S_OK);
  auto first = AddControl(menu, kControlButton);
  auto second = AddControl(menu, kControlButton);
  // Of the two entries, only the first gets a caption and begins a group; this makes it
  // distinguishable when read back from the state.
  first->put_BeginGroup(VARIANT_TRUE);
  first->put_Caption(CComBSTR(u"同步"));
  first->put_Tag(CComBSTR(u"sync"));
  second->put_Tag(CComBSTR(u"about"));
  CComPtr<CommandBarControl> combo;
  // A control type outside those the collection accepts, here 4, is refused with E_INVALIDARG.
  EXPECT_EQ(menu->Add(CComVariant(LONG{4}), VariantOmitted(), VariantOmitted(), VariantOmitted(), VariantOmitted(), &combo),
            E_INVALIDARG);
  bar->put_Visible(VARIANT_TRUE);

  // Read back through the state: one bar, visible and temporary after -1 was passed at creation.
  // Its popup is at index 1 because controls keep the order they were added in, and the popup
  // holds both entries.
  ASSERT_EQ(set_->bars().size(), 1u);
  const auto& state = *set_->bars()[0];
  EXPECT_TRUE(state.visible());
  EXPECT_TRUE(state.temporary());
  ASSERT_EQ(state.controls()->controls().size(), 2u);
  const auto& popupState = *state.controls()->controls()[1];
  EXPECT_EQ(popupState.caption(), u"QUMO");
  ASSERT_EQ(popupState.popup_controls()->controls().size(), 2u);
  EXPECT_EQ(popupState.popup_controls()->controls()[0]->caption(), u"同步");
  EXPECT_TRUE(popupState.popup_controls()->controls()[0]->begin_group());

  int count = 0;
  EXPECT_EQ(menu->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComPtr<CommandBarControl> byIndex;
  // Item indexes count from 1, so index 2 is the second entry and the very object AddControl
  // returned.
  EXPECT_EQ(menu->get_Item(CComVariant(LONG{2}), &byIndex), S_OK);
  EXPECT_EQ(static_cast<CommandBarControl*>(byIndex), static_cast<CommandBarControl*>(second));
  CComPtr<CommandBar> byName;
  // Lookup by name ignores case as well, but the stored name keeps the case it was given.
  EXPECT_EQ(bars_->get_Item(CComVariant(u"TEST BAR"), &byName), S_OK);
  CComBSTR name;
  byName->get_Name(&name);
  EXPECT_TRUE(name == std::u16string_view(u"Test Bar"));
}

TEST_F(CommandBarsTest, ClickReachesEveryAdvisedSinkWithTheButtonAndAFalseCancel) {
  CComPtr<CommandBar> bar;
  // With every argument omitted, a bar is still created.
  ASSERT_EQ(bars_->Add(VariantOmitted(), VariantOmitted(), VariantOmitted(), VariantOmitted(), &bar), S_OK);
  bar->put_Visible(VARIANT_TRUE);
  CComPtr<CommandBarControls> controls;
  bar->get_Controls(&controls);
  CComQIPtr<_CommandBarButton> button(AddControl(controls, kControlButton));
  ASSERT_TRUE(button);
  button->put_Tag(CComBSTR(u"go"));

  std::vector<Click> clicks;
  CComPtr<IDispatch> sink = RecordingSink(&clicks);
  DWORD cookie = 0;
  ASSERT_EQ(AtlAdvise(button, sink, DIID__CommandBarButtonEvents, &cookie), S_OK);
  CComPtr<IDispatch> notASink = qm::com::CreateDispatchSink(IID_IDispatch, nullptr);
  DWORD refused = 0;
  // A sink made for plain IID_IDispatch cannot be advised for the button events.
  EXPECT_EQ(AtlAdvise(button, notASink, DIID__CommandBarButtonEvents, &refused), CONNECT_E_CANNOTCONNECT);

  // Found by tag, it is the same object the sink was advised on.
  CComPtr<CommandBarControl> found;
  // Only the tag argument is given; FindControl returns the same button the sink was advised on.
  ASSERT_EQ(bars_->FindControl(VariantOmitted(), VariantOmitted(), CComVariant(u"go"), VariantOmitted(), &found), S_OK);
  ASSERT_TRUE(found);
  // Execute raises the click event once with two arguments. The first is the button itself, the
  // same object after a QI. The second is a by-reference bool cancel that starts out false.
  EXPECT_EQ(found->Execute(), S_OK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].member, kDispidClick);
  EXPECT_EQ(clicks[0].arguments, 2u);
  CComQIPtr<_CommandBarButton> clicked(clicks[0].button);
  EXPECT_EQ(static_cast<_CommandBarButton*>(clicked), static_cast<_CommandBarButton*>(button));
  EXPECT_EQ(clicks[0].cancel_type, VT_BOOL | VT_BYREF);
  EXPECT_EQ(clicks[0].cancel, VARIANT_FALSE);

  // The host's drawing clicks through the state.
  ASSERT_EQ(set_->FindControls(u"go").size(), 1u);
  // Clicking through the state raises the same event, so the sink sees a second click.
  EXPECT_TRUE(set_->FindControls(u"go")[0]->Click());
  EXPECT_EQ(clicks.size(), 2u);

  button->put_Enabled(VARIANT_FALSE);
  found->Execute();
  EXPECT_EQ(clicks.size(), 2u) << "a disabled button raises nothing";
  button->put_Enabled(VARIANT_TRUE);

  // After unadvising, Execute reaches no sink, and unadvising the same cookie again fails with
  // CONNECT_E_NOCONNECTION.
  EXPECT_EQ(AtlUnadvise(button, DIID__CommandBarButtonEvents, cookie), S_OK);
  found->Execute();
  EXPECT_EQ(clicks.size(), 2u);
  EXPECT_EQ(AtlUnadvise(button, DIID__CommandBarButtonEvents, cookie), CONNECT_E_NOCONNECTION);

  CComPtr<CommandBarControl> none;
  // A tag that matches nothing still returns S_OK, with a null control.
  EXPECT_EQ(bars_->FindControl(VariantOmitted(), VariantOmitted(), CComVariant(u"nothing"), VariantOmitted(), &none), S_OK);
  EXPECT_FALSE(none);
  clicks.clear();
}

TEST_F(CommandBarsTest, FacesStylesAndDeletionGoToTheState) {
  CComPtr<CommandBar> bar;
  bars_->Add(CComVariant(u"Faces"), VariantOmitted(), VariantOmitted(), VariantOmitted(), &bar);
  CComPtr<CommandBarControls> controls;
  bar->get_Controls(&controls);
  CComQIPtr<_CommandBarButton> button(AddControl(controls, kControlButton));
  ASSERT_TRUE(button);
  // Palette indexes are listed top row first. Pixel (0,0) is index 0, red, under mask index 1,
  // white, so it becomes transparent red 0x00FF0000. Pixel (1,0) is index 1, green, under mask
  // index 0, black, so it stays opaque as 0xFF00FF00.
  auto picture = qm::test::PackedBitmap(2, 2, 8, {0, 1, 1, 0}, {0xFF0000, 0x00FF00});
  auto mask = qm::test::PackedBitmap(2, 2, 1, {1, 0, 0, 0}, {0x000000, 0xFFFFFF});
  EXPECT_EQ(button->put_Picture(picture.data(), static_cast<ULONG>(picture.size())), S_OK);
  EXPECT_EQ(button->put_Mask(mask.data(), static_cast<ULONG>(mask.size())), S_OK);
  // The same bytes with the length cut to 12 are refused.
  EXPECT_EQ(button->put_Picture(picture.data(), 12), E_INVALIDARG);
  EXPECT_EQ(button->put_Style(kButtonIconAndCaption), S_OK);
  // A style value outside the accepted ones, 7, is refused, and the state keeps
  // kButtonIconAndCaption.
  EXPECT_EQ(button->put_Style(7), E_INVALIDARG);

  const auto& state = *set_->bars()[0]->controls()->controls()[0];
  EXPECT_EQ(state.style(), kButtonIconAndCaption);
  ASSERT_EQ(state.face().width, 2);
  EXPECT_EQ(state.face().at(0, 0), 0x00FF0000u);
  EXPECT_EQ(state.face().at(1, 0), 0xFF00FF00u);

  // Deleting removes the control from the state; a second Delete on the same object fails with
  // E_FAIL.
  EXPECT_EQ(button->Delete(VariantOmitted()), S_OK);
  EXPECT_TRUE(set_->bars()[0]->controls()->controls().empty());
  EXPECT_EQ(button->Delete(VariantOmitted()), E_FAIL);
  // Deleting the bar empties the set of bars.
  EXPECT_EQ(bar->Delete(), S_OK);
  EXPECT_TRUE(set_->bars().empty());
}

}  // namespace
