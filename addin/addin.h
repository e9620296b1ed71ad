#pragma once

// CAddin, the add-in object the mail client creates and connects: on
// connection it runs the start-up initialisation, builds the "Qumo 2008"
// toolbar with its synchronise button and the QUMO menu, and advises its
// ten sinks (nine buttons and the application's events); its Click
// handlers carry out the menu commands.

#include <array>

#include "com/com_ptr.h"
#include "com/object.h"
#include "office/command_bars.h"
#include "mailclient/object_model.h"
#include "office/extensibility.h"

// The add-in's own dual interface; it has no members of its own.
struct IAddin : IDispatch {
  static constexpr IID iid = {0x8856BA81, 0x877A, 0x4FDA, {0xB4, 0x05, 0x87, 0x97, 0xE8, 0x29, 0xFD, 0xC4}};

 protected:
  ~IAddin() = default;
};

// Sink numbers of the nine buttons, in the order the buttons are kept and
// advised; sink 4 is the application's events.
inline constexpr std::array<int, 9> kButtonSinks = {1, 2, 5, 6, 7, 8, 9, 10, 11};
inline constexpr int kApplicationEventsSink = 4;

class CAddin final : public qm::com::Object<IAddin, _IDTExtensibility2> {
 public:
  CAddin();
  ~CAddin() override;

  QM_COM_NO_LATE_BINDING

  HRESULT OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* addInInstance,
                       SAFEARRAY** custom) override;
  HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY** custom) override;
  HRESULT OnAddInsUpdate(SAFEARRAY** custom) override;
  HRESULT OnStartupComplete(SAFEARRAY** custom) override;
  HRESULT OnBeginShutdown(SAFEARRAY** custom) override;

  bool connected() const { return connected_ != 0; }

 private:
  // Steps 4 to 13 of the connection: bar, buttons, sinks.
  HRESULT build_command_bar(IDispatch* application);
  HRESULT on_click(int sink, DISPPARAMS* params);
  void release_all();

  // spCmdButton, 2, 3, 4, 5, 8, 9, 10, 11: in the order of kButtonSinks.
  std::array<CComPtr<_CommandBarButton>, 9> buttons_;
  std::array<CComPtr<IDispatch>, 9> button_sinks_;
  std::array<DWORD, 9> button_cookies_{};
  CComPtr<IDispatch> application_sink_;
  DWORD application_cookie_ = 0;
  CComPtr<_Application> spApp_;
  int connected_ = 0;
};
