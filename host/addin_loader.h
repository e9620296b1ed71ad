#pragma once

// Loads the mail client's add-ins the way the mail client does: every key
// under HKCU "Software\Microsoft\Office\Outlook\Addins" whose "LoadBehavior"
// is 3 names a ProgID; HKCR "<ProgID>\CLSID" gives its class id, HKCR
// "CLSID\{...}\InprocServer32" its module; the module is loaded, its
// DllGetClassObject gives a class factory, the factory the add-in object,
// and the add-in is connected with OnConnection(application,
// ext_cm_Startup, its instance, custom). Once all are connected each gets
// OnStartupComplete; at exit OnBeginShutdown, then OnDisconnection.
//
// An add-in that fails anywhere on that road is reported in a message box,
// its "LoadBehavior" becomes 2 (registered, not loaded) so the next start
// skips it, and loading goes on with the next one.

#include <functional>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "office/extensibility.h"
#include "win32/window.h"

namespace qm::host {

inline constexpr char kAddinsKey[] = "Software\\Microsoft\\Office\\Outlook\\Addins";
constexpr DWORD kLoadAtStartup = 3;
constexpr DWORD kNotLoaded = 2;

enum class AddinFailure {
  None,
  NoProgId,         // no HKCR "<ProgID>\CLSID"
  NoClass,          // the class id is not a class id or has no class key
  NoModule,         // no InprocServer32 path
  ModuleNotLoaded,  // the module is missing or does not load
  NoExport,         // no DllGetClassObject
  NoFactory,        // DllGetClassObject failed
  CreateFailed,     // CreateInstance failed
  NotAnAddin,       // no _IDTExtensibility2
  ConnectFailed,    // OnConnection answered a failure
  ConnectThrew,     // OnConnection raised an exception
};

struct AddinReport {
  std::string prog_id;
  AddinFailure failure = AddinFailure::None;
  std::u16string message;  // what the box said; empty on success
};

class AddinLoader {
 public:
  // `application` is handed to every add-in; `owner` owns the message boxes.
  AddinLoader(IDispatch* application, HWND owner);
  ~AddinLoader();
  AddinLoader(const AddinLoader&) = delete;
  AddinLoader& operator=(const AddinLoader&) = delete;

  // Loads and connects every add-in set to load at start-up, then tells
  // each that start-up is complete. Answers one report per add-in tried,
  // in the order of the registry.
  std::vector<AddinReport> LoadAll();
  // OnBeginShutdown to each, then OnDisconnection(ext_dm_HostShutdown) to
  // each, then the add-ins are released. Their modules stay loaded.
  void Shutdown();

  std::size_t ConnectedCount() const { return addins_.size(); }

 private:
  struct Connected {
    std::string prog_id;
    CComPtr<_IDTExtensibility2> addin;
    CComPtr<IDispatch> instance;
  };

  AddinReport LoadOne(const std::string& progId);
  void Disable(const std::string& progId);

  CComPtr<IDispatch> application_;
  HWND owner_;
  std::vector<Connected> addins_;
};

// Every subkey of the add-ins key with its "LoadBehavior" (0 when absent).
std::vector<std::pair<std::string, DWORD>> RegisteredAddins();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (any case) as a GUID.
bool ParseClassId(const std::string& text, GUID* out);

}  // namespace qm::host
