#pragma once

// The Office command bars as automation objects: the bar collection of a
// window, a bar, a control collection, a control, a button and a popup. An
// add-in gets the collection from the explorer and builds its bars with it;
// the host draws what it builds (command_bar_state.h).
//
// Optional arguments are VARIANTs; an omitted one is the error variant
// DISP_E_PARAMNOTFOUND. Booleans are VARIANT_BOOL. A button's face is set
// directly from a picture and a mask, each a packed bitmap.
//
// A button raises Click on its _CommandBarButtonEvents connection point
// (dispatch id 1) with two arguments: the button as IDispatch and a
// by-reference VARIANT_BOOL "cancel default" that starts false.

#include <memory>

#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/dispatch.h"
#include "office/command_bar_state.h"

struct CommandBar;
struct CommandBarControls;

struct CommandBarControl : IDispatch {
  static constexpr IID iid = {0x000C0308, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  virtual HRESULT get_Type(int* type) = 0;
  virtual HRESULT get_Id(int* id) = 0;
  virtual HRESULT get_Caption(BSTR* caption) = 0;
  virtual HRESULT put_Caption(BSTR caption) = 0;
  virtual HRESULT get_TooltipText(BSTR* text) = 0;
  virtual HRESULT put_TooltipText(BSTR text) = 0;
  virtual HRESULT get_Tag(BSTR* tag) = 0;
  virtual HRESULT put_Tag(BSTR tag) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_BeginGroup(VARIANT_BOOL* beginGroup) = 0;
  virtual HRESULT put_BeginGroup(VARIANT_BOOL beginGroup) = 0;
  // Takes the control off its bar (the argument, "temporary", is ignored).
  virtual HRESULT Delete(VARIANT temporary) = 0;
  // Does what a click does: a button raises Click.
  virtual HRESULT Execute() = 0;

 protected:
  ~CommandBarControl() = default;
};

struct _CommandBarButton : CommandBarControl {
  static constexpr IID iid = {0x000C030E, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  virtual HRESULT get_Style(int* style) = 0;
  virtual HRESULT put_Style(int style) = 0;
  // E_INVALIDARG when the bitmap cannot be read.
  virtual HRESULT put_Picture(const BYTE* packedBitmap, ULONG size) = 0;
  virtual HRESULT put_Mask(const BYTE* packedBitmap, ULONG size) = 0;

 protected:
  ~_CommandBarButton() = default;
};
using CommandBarButton = _CommandBarButton;

struct CommandBarPopup : CommandBarControl {
  static constexpr IID iid = {0x000C030A, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  virtual HRESULT get_Controls(CommandBarControls** controls) = 0;

 protected:
  ~CommandBarPopup() = default;
};

struct CommandBarControls : IDispatch {
  static constexpr IID iid = {0x000C0306, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  // Type 1 (button, the default) or 10 (popup); `before` a 1-based position
  // (the end when omitted); `temporary` true when the control is not to be
  // kept beyond this session. `id` and `parameter` are accepted and unused.
  virtual HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before, VARIANT temporary,
                      CommandBarControl** control) = 0;
  virtual HRESULT get_Count(int* count) = 0;
  // By 1-based index.
  virtual HRESULT get_Item(VARIANT index, CommandBarControl** control) = 0;

 protected:
  ~CommandBarControls() = default;
};

struct CommandBar : IDispatch {
  static constexpr IID iid = {0x000C0304, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  virtual HRESULT get_Controls(CommandBarControls** controls) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Position(int* position) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT Delete() = 0;

 protected:
  ~CommandBar() = default;
};

struct CommandBars : IDispatch {
  static constexpr IID iid = {0x000C0302, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

  // A new bar, hidden until made visible. E_INVALIDARG when a bar of that
  // name exists. `menuBar` is accepted and unused.
  virtual HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary, CommandBar** bar) = 0;
  virtual HRESULT get_Count(int* count) = 0;
  // By 1-based index or by name.
  virtual HRESULT get_Item(VARIANT index, CommandBar** bar) = 0;
  // The first control matching every given criterion (type, id, tag; only
  // visible ones unless `visible` is false), or null when there is none.
  virtual HRESULT FindControl(VARIANT type, VARIANT id, VARIANT tag, VARIANT visible,
                              CommandBarControl** control) = 0;

 protected:
  ~CommandBars() = default;
};
using _CommandBars = CommandBars;

// The outgoing interface of a button.
inline constexpr IID DIID__CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000,
                                                     {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr DISPID kDispidClick = 1;

namespace qm::office {

// The bar collection over `set`.
CComPtr<CommandBars> CreateCommandBars(std::shared_ptr<CommandBarSet> set);

}  // namespace qm::office
