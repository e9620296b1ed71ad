/*
 * Exposes the command bar model through COM objects that hold shared pointers to their state and
 * to the set, so the state outlives any wrapper an add-in keeps. Bars and control collections get
 * a fresh wrapper on each request. A control is wrapped once: WrapControl reuses the object
 * recorded in its state, so sinks connected to a button keep receiving Click however the button is
 * reached. Optional VARIANT arguments that are omitted or empty take defaults, and arguments that
 * cannot be read as the expected type give DISP_E_TYPEMISMATCH.
 */
#include "office/command_bars.h"

#include <string>

#include "com/bstr.h"
#include "com/connection_point_impl.h"
#include "com/object.h"
#include "com/variant.h"

namespace qm::office {
namespace {

using Set = std::shared_ptr<CommandBarSet>;

// A null BSTR reads as the empty text; SysStringLen keeps any embedded nulls.
std::u16string FromBstr(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

HRESULT ToBstr(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // An empty text gives S_OK even when the allocation yields null; a null result for a nonempty
  // text means E_OUTOFMEMORY.
  return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToBool(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToInt(int value, int* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// A VARIANT argument read as a text: a BSTR, directly or by reference.
bool VariantText(const VARIANT& v, std::u16string* out) {
  if (v.vt == VT_BSTR) {
    *out = FromBstr(v.bstrVal);
    return true;
  }
  if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstrVal) {
    *out = FromBstr(*v.pbstrVal);
    return true;
  }
  // A by-reference BSTR counts only when its pointer is not null; any other type, numbers
  // included, returns false.
  return false;
}

CommandBarControl* WrapControl(const std::shared_ptr<ControlState>& state, const Set& set);

// The members every control shares, over its state.
template <class Interface>
class ControlObject : public qm::com::Object<Interface> {
 public:
  ControlObject(std::shared_ptr<ControlState> state, Set set) : state_(std::move(state)), set_(std::move(set)) {
    // Records this object in the state, so WrapControl hands it out again instead of creating a
    // second wrapper for the control.
    state_->SetAutomation(static_cast<CommandBarControl*>(this));
  }
  ~ControlObject() override {
    // Clears the record only while it still names this object.
    if (state_->automation() == static_cast<CommandBarControl*>(this)) state_->SetAutomation(nullptr);
  }

  QM_COM_NO_LATE_BINDING

  HRESULT get_Type(int* type) override { return ToInt(state_->type(), type); }
  HRESULT get_Id(int* id) override { return ToInt(state_->id(), id); }
  HRESULT get_Caption(BSTR* caption) override { return ToBstr(state_->caption(), caption); }
  HRESULT put_Caption(BSTR caption) override {
    state_->SetCaption(FromBstr(caption));
    return S_OK;
  }
  HRESULT get_TooltipText(BSTR* text) override { return ToBstr(state_->tooltip(), text); }
  HRESULT put_TooltipText(BSTR text) override {
    state_->SetTooltip(FromBstr(text));
    return S_OK;
  }
  HRESULT get_Tag(BSTR* tag) override { return ToBstr(state_->tag(), tag); }
  HRESULT put_Tag(BSTR tag) override {
    state_->SetTag(FromBstr(tag));
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* visible) override { return ToBool(state_->visible(), visible); }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    state_->SetVisible(visible != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override { return ToBool(state_->enabled(), enabled); }
  HRESULT put_Enabled(VARIANT_BOOL enabled) override {
    state_->SetEnabled(enabled != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT get_BeginGroup(VARIANT_BOOL* beginGroup) override { return ToBool(state_->begin_group(), beginGroup); }
  HRESULT put_BeginGroup(VARIANT_BOOL beginGroup) override {
    state_->SetBeginGroup(beginGroup != VARIANT_FALSE);
    return S_OK;
  }
  // The argument is ignored; E_FAIL when the control is already off its list.
  HRESULT Delete(VARIANT) override { return state_->Delete() ? S_OK : E_FAIL; }
  HRESULT Execute() override {
    // Returns S_OK whether or not a handler ran, so a disabled button or a popup also succeeds.
    state_->Click();
    return S_OK;
  }

 protected:
  // Lets a button or a popup also be queried as the shared CommandBarControl interface.
  IUnknown* FindMore(REFIID riid) override {
    return riid == CommandBarControl::iid ? static_cast<IUnknown*>(static_cast<CommandBarControl*>(this)) : nullptr;
  }

  std::shared_ptr<ControlState> state_;
  Set set_;
};

class ButtonObject : public ControlObject<_CommandBarButton>, public IConnectionPointContainer {
 public:
  ButtonObject(std::shared_ptr<ControlState> state, Set set)
      : ControlObject(std::move(state), std::move(set)), click_(this, DIID__CommandBarButtonEvents) {
    // The handler captures this raw pointer; the destructor below removes it before the object is
    // gone.
    state_->SetClickHandler([this] { FireClick(); });
  }
  ~ButtonObject() override {
    click_.UnadviseAll();
    // Runs before ControlObject's destructor, so automation() still names this object, and the
    // handler is cleared only when this wrapper installed it.
    if (state_->automation() == static_cast<CommandBarControl*>(this)) state_->SetClickHandler({});
  }

  // Both bases derive from IUnknown; these forward to ControlObject, so one reference count and
  // one QueryInterface serve both.
  HRESULT QueryInterface(REFIID riid, void** out) override { return ControlObject::QueryInterface(riid, out); }
  ULONG AddRef() override { return ControlObject::AddRef(); }
  ULONG Release() override { return ControlObject::Release(); }

  HRESULT get_Style(int* style) override { return ToInt(state_->style(), style); }
  HRESULT put_Style(int style) override {
    // Accepts 0 to 3, automatic through icon and caption; any other value is E_INVALIDARG and
    // leaves the style as it was.
    if (style < kButtonAutomatic || style > kButtonIconAndCaption) return E_INVALIDARG;
    state_->SetStyle(style);
    return S_OK;
  }
  HRESULT put_Picture(const BYTE* packedBitmap, ULONG size) override {
    return state_->SetPicture(packedBitmap, size) ? S_OK : E_INVALIDARG;
  }
  HRESULT put_Mask(const BYTE* packedBitmap, ULONG size) override {
    return state_->SetMask(packedBitmap, size) ? S_OK : E_INVALIDARG;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    // Only the button event interface is offered, and the point is handed out with a reference for
    // the caller.
    if (riid != DIID__CommandBarButtonEvents) return CONNECT_E_NOCONNECTION;
    click_.AddRef();
    *point = &click_;
    return S_OK;
  }

 protected:
  IUnknown* FindMore(REFIID riid) override {
    if (riid == IID_IConnectionPointContainer) {
      return static_cast<IConnectionPointContainer*>(this);
    }
    return ControlObject::FindMore(riid);
  }

 private:
  void FireClick() {
    // A sink may release its last reference to the button while it runs.
    AddRef();
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    VariantInit(&arguments[1]);
    arguments[0].vt = VT_DISPATCH;
    arguments[0].pdispVal = static_cast<IDispatch*>(static_cast<_CommandBarButton*>(this));
    VARIANT_BOOL cancelDefault = VARIANT_FALSE;
    arguments[1].vt = VT_BOOL | VT_BYREF;
    // Sinks may set the flag through this pointer to the local, which lives until Fire returns.
    arguments[1].pboolVal = &cancelDefault;
    click_.Fire(kDispidClick, arguments, 2);
    // Balances the AddRef above. If a sink dropped the last outside reference, the object may be
    // destroyed here, so nothing follows.
    Release();
  }

  qm::com::ConnectionPoint click_;
};

class ControlsObject : public qm::com::Object<CommandBarControls> {
 public:
  ControlsObject(std::shared_ptr<ControlListState> list, Set set) : list_(std::move(list)), set_(std::move(set)) {}

  QM_COM_NO_LATE_BINDING

  HRESULT Add(VARIANT type, VARIANT, VARIANT, VARIANT before, VARIANT temporary, CommandBarControl** control) override {
    if (!control) return E_POINTER;
    *control = nullptr;
    LONG kind = kControlButton;
    // An omitted or empty type keeps 1, a button. A type such as 5 passes here and fails below as
    // E_INVALIDARG.
    if (!IsOmitted(type) && type.vt != VT_EMPTY && !VariantToLong(type, &kind)) return DISP_E_TYPEMISMATCH;
    std::optional<int> position;
    LONG at = 0;
    if (!IsOmitted(before) && before.vt != VT_EMPTY) {
      if (!VariantToLong(before, &at)) return DISP_E_TYPEMISMATCH;
      // Any number is passed on, and out-of-range positions append, so before 0 or before 99 adds
      // the control at the end.
      position = static_cast<int>(at);
    }
    LONG isTemporary = 0;
    // Any nonzero value, VARIANT_TRUE included, makes the control temporary.
    if (!IsOmitted(temporary) && temporary.vt != VT_EMPTY && !VariantToLong(temporary, &isTemporary)) {
      return DISP_E_TYPEMISMATCH;
    }
    auto state = list_->Add(static_cast<int>(kind), position, isTemporary != 0);
    if (!state) return E_INVALIDARG;
    *control = WrapControl(state, set_);
    return S_OK;
  }
  HRESULT get_Count(int* count) override { return ToInt(static_cast<int>(list_->controls().size()), count); }
  HRESULT get_Item(VARIANT index, CommandBarControl** control) override {
    if (!control) return E_POINTER;
    *control = nullptr;
    LONG at = 0;
    if (!VariantToLong(index, &at)) return DISP_E_TYPEMISMATCH;
    // Indexes are 1-based: with 3 controls, indexes 1 to 3 map to elements 0 to 2, and 0 or 4 give
    // DISP_E_BADINDEX.
    if (at < 1 || static_cast<std::size_t>(at) > list_->controls().size()) return DISP_E_BADINDEX;
    *control = WrapControl(list_->controls()[static_cast<std::size_t>(at - 1)], set_);
    return S_OK;
  }

 private:
  std::shared_ptr<ControlListState> list_;
  Set set_;
};

class PopupObject : public ControlObject<CommandBarPopup> {
 public:
  using ControlObject::ControlObject;

  // Each call builds a new collection object over the popup's shared list; collections keep no
  // identity.
  HRESULT get_Controls(CommandBarControls** controls) override {
    if (!controls) return E_POINTER;
    *controls = new ControlsObject(state_->popup_controls(), set_);
    (*controls)->AddRef();
    return S_OK;
  }
};

CommandBarControl* WrapControl(const std::shared_ptr<ControlState>& state, const Set& set) {
  // Reuses the control's live wrapper when there is one, so a button reached through FindControl,
  // get_Item or Add is the same object and keeps its sinks.
  CommandBarControl* object = static_cast<CommandBarControl*>(state->automation());
  if (!object) {
    // The concrete wrapper follows the control type, so a popup answers get_Controls and a button
    // exposes the event connection point.
    if (state->type() == kControlPopup) {
      object = static_cast<CommandBarPopup*>(new PopupObject(state, set));
    } else {
      object = static_cast<_CommandBarButton*>(new ButtonObject(state, set));
    }
  }
  // Hands the caller one reference, whether the object is new or reused.
  object->AddRef();
  return object;
}

class BarObject : public qm::com::Object<CommandBar> {
 public:
  BarObject(std::shared_ptr<BarState> bar, Set set) : bar_(std::move(bar)), set_(std::move(set)) {}

  QM_COM_NO_LATE_BINDING

  HRESULT get_Controls(CommandBarControls** controls) override {
    if (!controls) return E_POINTER;
    *controls = new ControlsObject(bar_->controls(), set_);
    (*controls)->AddRef();
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override { return ToBstr(bar_->name(), name); }
  HRESULT put_Name(BSTR name) override {
    std::u16string text = FromBstr(name);
    // The lookup ignores case: renaming "Tools" to "TOOLS" finds the bar itself and is allowed,
    // while taking another bar's name is E_INVALIDARG.
    auto other = set_->Find(text);
    if (other && other != bar_) return E_INVALIDARG;
    bar_->SetName(std::move(text));
    return S_OK;
  }
  HRESULT get_Position(int* position) override { return ToInt(bar_->position(), position); }
  HRESULT get_Visible(VARIANT_BOOL* visible) override { return ToBool(bar_->visible(), visible); }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    bar_->SetVisible(visible != VARIANT_FALSE);
    return S_OK;
  }
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override { return ToBool(bar_->enabled(), enabled); }
  HRESULT put_Enabled(VARIANT_BOOL enabled) override {
    bar_->SetEnabled(enabled != VARIANT_FALSE);
    return S_OK;
  }
  // Removes the state from the set; this wrapper keeps its shared bar, and a second Delete gives
  // E_FAIL.
  HRESULT Delete() override { return set_->Remove(bar_.get()) ? S_OK : E_FAIL; }

 private:
  std::shared_ptr<BarState> bar_;
  Set set_;
};

class BarsObject : public qm::com::Object<CommandBars> {
 public:
  explicit BarsObject(Set set) : set_(std::move(set)) {}

  QM_COM_NO_LATE_BINDING

  HRESULT Add(VARIANT name, VARIANT position, VARIANT, VARIANT temporary, CommandBar** bar) override {
    if (!bar) return E_POINTER;
    *bar = nullptr;
    std::u16string text;
    if (IsOmitted(name) || name.vt == VT_EMPTY) {
      // Unnamed bars are numbered from the current count: with two bars the name is "Custom 3",
      // and if that name is taken the Add fails.
      text = u"Custom " + NumberText(set_->bars().size() + 1);
    } else if (!VariantText(name, &text)) {
      return DISP_E_TYPEMISMATCH;
    }
    LONG where = kBarTop;
    if (!IsOmitted(position) && position.vt != VT_EMPTY && !VariantToLong(position, &where)) {
      return DISP_E_TYPEMISMATCH;
    }
    LONG isTemporary = 0;
    if (!IsOmitted(temporary) && temporary.vt != VT_EMPTY && !VariantToLong(temporary, &isTemporary)) {
      return DISP_E_TYPEMISMATCH;
    }
    // Floating and other placements are drawn at the top.
    int placement = where >= kBarLeft && where <= kBarBottom ? static_cast<int>(where) : kBarTop;
    auto state = set_->Add(std::move(text), placement, isTemporary != 0);
    // A null result from the set means the name, compared without regard to case, is already
    // taken.
    if (!state) return E_INVALIDARG;
    *bar = new BarObject(state, set_);
    (*bar)->AddRef();
    return S_OK;
  }
  HRESULT get_Count(int* count) override { return ToInt(static_cast<int>(set_->bars().size()), count); }
  HRESULT get_Item(VARIANT index, CommandBar** bar) override {
    if (!bar) return E_POINTER;
    *bar = nullptr;
    std::shared_ptr<BarState> state;
    std::u16string name;
    LONG at = 0;
    // A text is tried first, so the string "2" looks up a bar named "2" rather than the second
    // bar.
    if (VariantText(index, &name)) {
      state = set_->Find(name);
    } else if (VariantToLong(index, &at)) {
      if (at >= 1 && static_cast<std::size_t>(at) <= set_->bars().size()) {
        state = set_->bars()[static_cast<std::size_t>(at - 1)];
      }
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    // A missing name and an out-of-range number both end as DISP_E_BADINDEX.
    if (!state) return DISP_E_BADINDEX;
    *bar = new BarObject(state, set_);
    (*bar)->AddRef();
    return S_OK;
  }
  HRESULT FindControl(VARIANT type, VARIANT id, VARIANT tag, VARIANT visible, CommandBarControl** control) override {
    if (!control) return E_POINTER;
    *control = nullptr;
    LONG kind = 0;
    if (!IsOmitted(type) && type.vt != VT_EMPTY && !VariantToLong(type, &kind)) return DISP_E_TYPEMISMATCH;
    LONG wantedId = 0;
    bool byId = !IsOmitted(id) && id.vt != VT_EMPTY;
    if (byId && !VariantToLong(id, &wantedId)) return DISP_E_TYPEMISMATCH;
    std::u16string wantedTag;
    if (!IsOmitted(tag) && tag.vt != VT_EMPTY && !VariantText(tag, &wantedTag)) return DISP_E_TYPEMISMATCH;
    // Defaults to VARIANT_TRUE (-1), visible controls only; passing 0 widens the search to hidden
    // bars and controls.
    LONG onlyVisible = VARIANT_TRUE;
    if (!IsOmitted(visible) && visible.vt != VT_EMPTY && !VariantToLong(visible, &onlyVisible)) {
      return DISP_E_TYPEMISMATCH;
    }
    // Type 0 and an empty tag match anything. The id is filtered here, so the result is the first
    // match in bar and popup order.
    for (const auto& found : set_->FindControls(wantedTag, static_cast<int>(kind), onlyVisible == 0)) {
      if (byId && found->id() != wantedId) continue;
      *control = WrapControl(found, set_);
      return S_OK;
    }
    // No match still returns S_OK, with the output left null.
    return S_OK;
  }

 private:
  static std::u16string NumberText(std::size_t n) {
    std::string digits = std::to_string(n);
    // Widening the ASCII digits one char at a time gives the same text in UTF-16.
    return std::u16string(digits.begin(), digits.end());
  }

  Set set_;
};

}  // namespace

CComPtr<CommandBars> CreateCommandBars(std::shared_ptr<CommandBarSet> set) {
  // Every bar, collection and control wrapper reached from this object shares this same set.
  return CComPtr<CommandBars>(new BarsObject(std::move(set)));
}

}  // namespace qm::office
