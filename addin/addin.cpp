/*
 * Connects the add-in to the mail client. After start-up initialisation it adds a temporary
 * toolbar with one synchronise button and a QUMO popup menu of eight buttons. It gives each button
 * its picture, caption and tooltip, then advises a dispatch sink on each of the nine buttons and
 * one on the application's events. The kMenu table drives menu order, grouping, faces and text
 * rows, and each entry's button field picks a slot in buttons_; that slot's index selects the sink
 * number from kButtonSinks, which a Click hands to run_command. release_all undoes every advise
 * and reference and serves the failure paths and destruction; OnDisconnection unadvises and then
 * ends the process.
 */
#include "addin.h"

#include <cstdio>

#include "addin_state.h"
#include "button_faces.h"
#include "com/dispatch_sink.h"
#include "commands.h"
#include "item_text.h"
#include "library_bridge.h"
#include "mailclient/object_model.h"
#include "module_count.h"
#include "startup.h"
#include "win32/process.h"

using qm::pcsync::wide_from_ansi;

namespace {

// Control type codes for CommandBarControls::Add, and the style later set on all nine buttons;
// kButton and kPopup decide whether add_control yields a button or a popup.
constexpr LONG kButton = 1;
constexpr LONG kPopup = 10;
constexpr int kIconAndCaption = 3;

// One control of the menu: its caption, tooltip and tag rows, its picture,
// whether it begins a group, its place among the kept buttons.
struct menu_entry {
  int caption_row;
  int tooltip_row;
  int face;  // 0: none
  bool begins_group;
  int button;  // index into the kept buttons (order of kButtonSinks)
};

// Rows are in menu order, since each adds the next popup control, so reordering rows reorders the
// menu. The button fields 0-3 and 5-8, with kToolbarButton 4, fill each of the nine slots exactly
// once, which the later loops over every button rely on.
constexpr menu_entry kMenu[] = {
    {22, 30, kFaceSync, true, 0},      // Synchronise, sink 1
    {23, 31, kFaceWizard, false, 1},   // first-use wizard, sink 2
    {24, 32, kFaceSettings, true, 2},  // settings, sink 5
    {25, 33, kFaceLog, false, 3},      // log viewer, sink 6
    {26, 35, 0, false, 5},             // registration page, sink 8
    {29, 38, 0, false, 8},             // recommend to friends, sink 11
    {27, 36, kFaceHelp, true, 6},      // help, sink 9
    {28, 37, 0, false, 7},             // about box, sink 10
};
constexpr int kToolbarButton = 4;  // spCmdButton5, sink 7
constexpr int kToolbarTipRow = 34;

// Converts the ANSI text of a language-table row to a BSTR; kMenu's row fields and kToolbarTipRow
// are rows of that table.
CComBSTR text_of_row(int row) { return CComBSTR(wide_from_ansi(language_text(row))); }

// VARIANT_TRUE wrapped as a 16-bit integer variant, passed as the Temporary argument of the
// toolbar's and each control's Add.
CComVariant true_variant() { return CComVariant(SHORT{VARIANT_TRUE}); }

// Appends a temporary control of the given type with Id, Parameter and Before omitted; a failed
// Add is reported through qm::com::Check.
CComPtr<CommandBarControl> add_control(CommandBarControls* controls, LONG type) {
  CComPtr<CommandBarControl> control;
  qm::com::Check(controls->Add(CComVariant(type), VariantOmitted(), VariantOmitted(), VariantOmitted(),
                               true_variant(), &control));
  return control;
}

// Narrows a new control to the button interface; a control without it is reported as E_NOINTERFACE
// through Check.
CComPtr<_CommandBarButton> as_button(CommandBarControl* control) {
  CComQIPtr<_CommandBarButton> button(control);
  if (!button) qm::com::Check(E_NOINTERFACE);
  return CComPtr<_CommandBarButton>(button.p);
}

// The picture with a mask made from its background colour, so the
// background is transparent.
void set_button_face(_CommandBarButton* button, int face) {
  const std::vector<std::uint8_t> picture = face_bitmap(face);
  const std::vector<std::uint8_t> mask = face_mask(picture);
  qm::com::Check(button->put_Picture(picture.data(), static_cast<ULONG>(picture.size())));
  qm::com::Check(button->put_Mask(mask.data(), static_cast<ULONG>(mask.size())));
}

}  // namespace

// Holds a lock on the module count for the object's lifetime; the destructor drops its advises and
// references before unlocking.
CAddin::CAddin() { addin_module_count().Lock(); }

CAddin::~CAddin() {
  release_all();
  addin_module_count().Unlock();
}

HRESULT CAddin::OnConnection(IDispatch* application, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
  // Reset first so a skipped or failed build leaves connected() false; only a complete build sets
  // it to 1.
  connected_ = 0;
  addin().application = application;
  try {
    // When start-up initialisation declines, the add-in reports success but builds nothing.
    if (!startup_initialisation()) return S_OK;
    return build_command_bar(application);
  } catch (...) {
    release_all();
    return S_OK;
  }
}

// No _Application interface, no active explorer or no command bars return S_OK with nothing built;
// failed explorer or bar queries and failed advises return their HRESULT.
HRESULT CAddin::build_command_bar(IDispatch* application) {
  CComQIPtr<_Application> app(application);
  if (!app) return S_OK;
  spApp_ = app.p;
  CComPtr<_Explorer> explorer;
  HRESULT hr = spApp_->raw_ActiveExplorer(&explorer);
  if (FAILED(hr)) return hr;
  if (!explorer) {
    spApp_.Release();
    return S_OK;
  }
  CComPtr<CommandBars> spCmdBars;
  hr = explorer->get_CommandBars(&spCmdBars);
  if (FAILED(hr)) return hr;
  if (!spCmdBars) return S_OK;

  CComPtr<CommandBar> bar;
  // Adds the temporary toolbar named "Qumo 2008"; its own button is added first and the QUMO popup
  // after it.
  qm::com::Check(spCmdBars->Add(CComVariant(u"Qumo 2008"), CComVariant(LONG{1}), VariantOmitted(),
                                true_variant(), &bar));
  CComPtr<CommandBarControls> spBarControls;
  qm::com::Check(bar->get_Controls(&spBarControls));
  buttons_[kToolbarButton] = as_button(add_control(spBarControls, kButton));
  CComQIPtr<CommandBarPopup> ppCmdPopup1(add_control(spBarControls, kPopup).p);
  if (!ppCmdPopup1) qm::com::Check(E_NOINTERFACE);
  qm::com::Check(ppCmdPopup1->put_BeginGroup(VARIANT_FALSE));
  qm::com::Check(ppCmdPopup1->put_Caption(CComBSTR(u"QUMO")));
  CComPtr<CommandBarControls> spQUMOPopup;
  qm::com::Check(ppCmdPopup1->get_Controls(&spQUMOPopup));
  for (const menu_entry& entry : kMenu) {
    buttons_[static_cast<std::size_t>(entry.button)] = as_button(add_control(spQUMOPopup, kButton));
    if (entry.begins_group) {
      qm::com::Check(buttons_[static_cast<std::size_t>(entry.button)]->put_BeginGroup(VARIANT_TRUE));
    }
  }
  // Runs only after every slot is filled, since it touches all nine buttons.
  for (auto& button : buttons_) qm::com::Check(button->put_Style(kIconAndCaption));

  // The toolbar's button is pasted without a mask.
  const std::vector<std::uint8_t> toolbar_face = face_bitmap(kFaceToolbarSync);
  qm::com::Check(buttons_[kToolbarButton]->put_Picture(toolbar_face.data(),
                                                       static_cast<ULONG>(toolbar_face.size())));
  for (const menu_entry& entry : kMenu) {
    if (entry.face != 0) set_button_face(buttons_[static_cast<std::size_t>(entry.button)], entry.face);
  }

  qm::com::Check(bar->put_Visible(VARIANT_TRUE));
  // A menu button's tag is its caption text; the toolbar button gets no caption, and its tag
  // repeats its tooltip row.
  for (const menu_entry& entry : kMenu) {
    _CommandBarButton* button = buttons_[static_cast<std::size_t>(entry.button)];
    const CComBSTR caption = text_of_row(entry.caption_row);
    qm::com::Check(button->put_Visible(VARIANT_TRUE));
    qm::com::Check(button->put_Caption(caption));
    qm::com::Check(button->put_Enabled(VARIANT_TRUE));
    qm::com::Check(button->put_TooltipText(text_of_row(entry.tooltip_row)));
    qm::com::Check(button->put_Tag(caption));
  }
  _CommandBarButton* toolbar = buttons_[kToolbarButton];
  qm::com::Check(toolbar->put_Visible(VARIANT_TRUE));
  qm::com::Check(toolbar->put_Enabled(VARIANT_TRUE));
  qm::com::Check(toolbar->put_TooltipText(text_of_row(kToolbarTipRow)));
  qm::com::Check(toolbar->put_Tag(text_of_row(kToolbarTipRow)));

  // Each sink captures its own sink number, so one handler serves every button: slot i reports
  // kButtonSinks[i], e.g. slot 2 (settings) reports 5. A failed advise undoes the ones already
  // made and leaves connected_ at 0.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const int sink = kButtonSinks[i];
    button_sinks_[i] = qm::com::CreateDispatchSink(
        DIID__CommandBarButtonEvents,
        [this, sink](DISPID member, DISPPARAMS* params, VARIANT*) {
          return member == kDispidClick ? on_click(sink, params) : S_OK;
        });
    hr = AtlAdvise(buttons_[i], button_sinks_[i], DIID__CommandBarButtonEvents, &button_cookies_[i]);
    if (FAILED(hr)) {
      release_all();
      return hr;
    }
  }
  // Every event of the application is accepted and ignored.
  application_sink_ = qm::com::CreateDispatchSink(DIID_ApplicationEvents,
                                                  [](DISPID, DISPPARAMS*, VARIANT*) { return S_OK; });
  hr = AtlAdvise(spApp_, application_sink_, DIID_ApplicationEvents, &application_cookie_);
  // Failing here also undoes all nine button advises.
  if (FAILED(hr)) {
    std::fputs("Failed advising to ApplicationEvents\n", stdout);
    std::fflush(stdout);
    release_all();
    return hr;
  }
  connected_ = 1;
  return S_OK;
}

HRESULT CAddin::on_click(int sink, DISPPARAMS* params) {
  // Argument 0 of a Click is the clicked control; anything but a non-null dispatch to a button is
  // ignored, and the event source always gets S_OK.
  VARIANT* control = DispatchArgument(params, 0);
  if (control == nullptr || control->vt != VT_DISPATCH || control->pdispVal == nullptr) return S_OK;
  CComQIPtr<_CommandBarButton> button(control->pdispVal);
  if (!button) return S_OK;
  try {
    // run_command receives the sink number chosen in build_command_bar, so the command depends
    // only on which slot was clicked.
    run_command(sink, spApp_);
  } catch (...) {
    // A command whose mail-client call failed does nothing more.
  }
  return S_OK;
}

// Can run more than once: cookies are zeroed and pointers released, so a second call finds nothing
// to unadvise. Sinks are unadvised before the buttons and application they hang on are released.
void CAddin::release_all() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (button_cookies_[i] != 0 && buttons_[i]) {
      AtlUnadvise(buttons_[i], DIID__CommandBarButtonEvents, button_cookies_[i]);
    }
    button_cookies_[i] = 0;
    button_sinks_[i].Release();
  }
  if (application_cookie_ != 0 && spApp_) AtlUnadvise(spApp_, DIID_ApplicationEvents, application_cookie_);
  application_cookie_ = 0;
  application_sink_.Release();
  for (auto& button : buttons_) button.Release();
  spApp_.Release();
}

HRESULT CAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  // Only a fully built connection is unadvised, and every cookie is used as it stands. A failed
  // unadvise returns at once, leaving later cookies set and the process running.
  if (connected_ != 0) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const HRESULT hr = AtlUnadvise(buttons_[i], DIID__CommandBarButtonEvents, button_cookies_[i]);
      if (FAILED(hr)) return hr;
      button_cookies_[i] = 0;
    }
    const HRESULT hr = AtlUnadvise(spApp_, DIID_ApplicationEvents, application_cookie_);
    if (FAILED(hr)) return hr;
    application_cookie_ = 0;
    connected_ = 0;
  }
  // Ends the host process with exit code 0, whether or not the add-in had been connected.
  ExitProcess(0);
  return S_OK;
}

// The remaining three extensibility events are not handled.
HRESULT CAddin::OnAddInsUpdate(SAFEARRAY**) { return E_NOTIMPL; }
HRESULT CAddin::OnStartupComplete(SAFEARRAY**) { return E_NOTIMPL; }
HRESULT CAddin::OnBeginShutdown(SAFEARRAY**) { return E_NOTIMPL; }
