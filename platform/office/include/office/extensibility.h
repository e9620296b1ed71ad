#pragma once

// The interface through which the mail client connects and disconnects its
// add-ins, and the values it passes.

#include "com/dispatch.h"

// Arrays of variants are not used: the mail client passes a pointer to a
// null array as the "custom" argument of every call.
struct SAFEARRAY;

enum ext_ConnectMode {
  ext_cm_AfterStartup = 0,
  ext_cm_Startup = 1,
  ext_cm_External = 2,
  ext_cm_CommandLine = 3,
};

enum ext_DisconnectMode {
  ext_dm_HostShutdown = 0,
  ext_dm_UserClosed = 1,
};

struct _IDTExtensibility2 : IDispatch {
  static constexpr IID iid = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};

  virtual HRESULT OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* addInInstance,
                               SAFEARRAY** custom) = 0;
  virtual HRESULT OnDisconnection(ext_DisconnectMode mode, SAFEARRAY** custom) = 0;
  virtual HRESULT OnAddInsUpdate(SAFEARRAY** custom) = 0;
  virtual HRESULT OnStartupComplete(SAFEARRAY** custom) = 0;
  virtual HRESULT OnBeginShutdown(SAFEARRAY** custom) = 0;

 protected:
  ~_IDTExtensibility2() = default;
};

inline constexpr IID IID__IDTExtensibility2 = _IDTExtensibility2::iid;
