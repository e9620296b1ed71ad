/*
 * Runs the add-in start-up and shutdown sequence. RegisteredAddins lists the add-in keys, and
 * LoadAll runs LoadOne on each key whose load behaviour is 3. LoadOne goes from ProgID to class id
 * to module path through the registry, loads the module, then walks factory, object,
 * _IDTExtensibility2 and OnConnection, and stops at the first failure with a report. A failed
 * add-in is disabled in the registry and shown in a box owned by owner_. A connected one is kept
 * in addins_, which OnStartupComplete, Shutdown and ConnectedCount all read. Shutdown leaves
 * addins_ empty.
 */
#include "addin_loader.h"

#include <dlfcn.h>

#include <QString>
#include <exception>
#include <filesystem>

#include "com/class_factory.h"
#include "com/object.h"
#include "host_texts.h"
#include "win32/message_box.h"
#include "win32/module.h"
#include "win32/registry.h"

namespace qm::host {
namespace {

// The object that stands for one add-in in the mail client's list of
// add-ins; handed to the add-in at connection.
class AddinInstance : public qm::com::Object<IDispatch> {
 public:
  QM_COM_NO_LATE_BINDING
};

// A string value of a key (the default value when `name` is null).
bool ReadString(HKEY root, const std::string& subKey, const char* name, std::string* out) {
  // The first call passes no buffer and only asks for the size in bytes, terminator included. A
  // missing value, a value of another type or a zero size fails here.
  DWORD size = 0;
  DWORD type = 0;
  if (RegGetValueA(root, subKey.c_str(), name, RRF_RT_REG_SZ, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return false;
  }
  // The string is sized from the first call. A 38-character class id reports 39 bytes, and the
  // trim below cuts it at the first NUL back to 38.
  std::string value(size, '\0');
  if (RegGetValueA(root, subKey.c_str(), name, RRF_RT_REG_SZ, &type, value.data(), &size) != ERROR_SUCCESS) {
    return false;
  }
  value.resize(value.find('\0') == std::string::npos ? size : value.find('\0'));
  *out = value;
  // An empty string counts as absent, so callers treat it like a missing value.
  return !out->empty();
}

// "0x8007000E".
QString Hex(HRESULT hr) {
  // The cast makes failure codes, which are negative as HRESULT, print as eight unsigned hex
  // digits, zero-padded and upper-cased.
  return "0x" + QString("%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

std::vector<std::pair<std::string, DWORD>> RegisteredAddins() {
  std::vector<std::pair<std::string, DWORD>> found;
  HKEY key = nullptr;
  // No add-ins key means no add-ins: the answer is an empty list, not an error.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kAddinsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
  // Enumeration stops at the first index that RegEnumKeyExA does not answer with success, normally
  // when no subkeys are left.
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DWORD behaviour = 0;
    DWORD dataSize = sizeof behaviour;
    // The value is read from the subkey `name` under the open add-ins key. Only a DWORD is
    // accepted, so a value of another type reads as 0, like a missing one.
    if (RegGetValueA(key, name, "LoadBehavior", RRF_RT_REG_DWORD, nullptr, &behaviour, &dataSize) !=
        ERROR_SUCCESS) {
      behaviour = 0;
    }
    found.emplace_back(name, behaviour);
  }
  RegCloseKey(key);
  return found;
}

bool ParseClassId(const std::string& text, GUID* out) {
  // Exactly 38 characters are needed: two braces, 32 hex digits and 4 dashes.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  // These are indices into `text`, counted from the opening brace at 0; the dash after the first
  // eight digits sits at 9.
  static constexpr int kDashes[] = {9, 14, 19, 24};
  std::string hex;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    bool dash = false;
    for (int at : kDashes) dash = dash || static_cast<std::size_t>(at) == i;
    char c = text[i];
    if (dash) {
      if (c != '-') return false;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    hex.push_back(c);
  }
  // stoul cannot throw here: every character kept is a hex digit, and each slice lies inside the
  // 32 collected.
  auto bits = [&](std::size_t from, std::size_t count) {
    return static_cast<std::uint32_t>(std::stoul(hex.substr(from, count), nullptr, 16));
  };
  GUID guid{};
  // For "{12345678-9ABC-DEF0-1122-334455667788}": Data1 is 0x12345678, Data2 0x9ABC, Data3 0xDEF0,
  // and Data4 holds the bytes 0x11 through 0x88, taken two digits at a time from the last 16.
  guid.Data1 = bits(0, 8);
  guid.Data2 = static_cast<WORD>(bits(8, 4));
  guid.Data3 = static_cast<WORD>(bits(12, 4));
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(bits(16 + 2 * i, 2));
  *out = guid;
  return true;
}

AddinLoader::AddinLoader(IDispatch* application, HWND owner) : application_(application), owner_(owner) {}

// Shutdown leaves addins_ empty, so running it here after an explicit Shutdown sends nothing
// again.
AddinLoader::~AddinLoader() { Shutdown(); }

std::vector<AddinReport> AddinLoader::LoadAll() {
  std::vector<AddinReport> reports;
  for (const auto& [progId, behaviour] : RegisteredAddins()) {
    // Only load behaviour 3 is tried. Add-ins at any other value, including those disabled below
    // on an earlier run, get no report.
    if (behaviour != kLoadAtStartup) continue;
    AddinReport report = LoadOne(progId);
    if (report.failure != AddinFailure::None) {
      // The registry is updated before the modal box waits for the user.
      Disable(progId);
      std::u16string caption = Text(TextId::AddinFailedCaption).toStdU16String();
      // The box is modal and owned by owner_, so loading pauses until the user closes it; there is
      // one box per failed add-in.
      MessageBoxW(owner_, report.message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    }
    reports.push_back(std::move(report));
  }
  // This runs only once every add-in set to load has been tried, and only for those connected. The
  // custom array is not read.
  for (auto& connected : addins_) {
    SAFEARRAY* custom = nullptr;
    try {
      connected.addin->OnStartupComplete(&custom);
    } catch (...) {
      // Start-up is complete either way; the add-in stays connected.
    }
  }
  return reports;
}

AddinReport AddinLoader::LoadOne(const std::string& progId) {
  AddinReport report;
  report.prog_id = progId;
  QString name = QString::fromLocal8Bit(progId.c_str());
  // Every failure path returns through here. The report gets its kind and the message text,
  // followed by a blank line and the note that the add-in was disabled, and is returned by copy.
  auto fail = [&](AddinFailure failure, QString text) {
    report.failure = failure;
    report.message = (text + "\n\n" + Text(TextId::AddinDisabledNote)).toStdU16String();
    return report;
  };

  std::string classIdText;
  if (!ReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, &classIdText)) {
    return fail(AddinFailure::NoProgId, Text(TextId::AddinNoProgId).arg(name));
  }
  GUID classId{};
  HKEY classKey = nullptr;
  std::string classKeyName = "CLSID\\" + classIdText;
  // The class id must parse before the class key is opened. The key is opened only to prove it
  // exists and is closed at once.
  if (!ParseClassId(classIdText, &classId) ||
      RegOpenKeyExA(HKEY_CLASSES_ROOT, classKeyName.c_str(), 0, KEY_READ, &classKey) != ERROR_SUCCESS) {
    return fail(AddinFailure::NoClass, Text(TextId::AddinNoClass).arg(name, QString::fromLocal8Bit(classIdText.c_str())));
  }
  RegCloseKey(classKey);
  std::string modulePath;
  // The InprocServer32 default value is the module path, used as given.
  if (!ReadString(HKEY_CLASSES_ROOT, classKeyName + "\\InprocServer32", nullptr, &modulePath)) {
    return fail(AddinFailure::NoModule, Text(TextId::AddinNoModule).arg(name, QString::fromLocal8Bit(classIdText.c_str())));
  }
  QString module = QString::fromLocal8Bit(modulePath.c_str());

  // The module is not freed on any later path, so a loaded module stays for the life of the
  // process.
  HMODULE library = LoadLibraryA(modulePath.c_str());
  if (!library) {
    // dlerror is read before anything else runs, so the text belongs to this load. It is used only
    // when the file exists; a missing file gets its own wording in the current language.
    const char* reason = dlerror();
    QString why;
    std::error_code error;
    if (!std::filesystem::exists(modulePath, error)) {
      why = CurrentLanguage() == Language::Chinese ? "找不到文件。" : "the file does not exist.";
    } else {
      why = QString::fromLocal8Bit(reason ? reason : "");
    }
    return fail(AddinFailure::ModuleNotLoaded, Text(TextId::AddinLoadFailed).arg(name, module, why));
  }
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
  if (!getClassObject) return fail(AddinFailure::NoExport, Text(TextId::AddinNoExport).arg(name, module));

  try {
    CComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) {
      // A success code with a null factory is reported as E_POINTER, so the message always carries
      // a failure code.
      return fail(AddinFailure::NoFactory, Text(TextId::AddinNoFactory).arg(name, Hex(FAILED(hr) ? hr : E_POINTER)));
    }
    CComPtr<IUnknown> object;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object) {
      return fail(AddinFailure::CreateFailed, Text(TextId::AddinCreateFailed).arg(name, Hex(FAILED(hr) ? hr : E_POINTER)));
    }
    CComPtr<_IDTExtensibility2> addin;
    // The created object is usable only if it also answers for _IDTExtensibility2.
    if (FAILED(object.QueryInterface(&addin)) || !addin) {
      return fail(AddinFailure::NotAnAddin, Text(TextId::AddinNoExtensibility).arg(name));
    }
    // Each add-in gets a fresh AddinInstance, handed over in OnConnection and kept with it in
    // addins_.
    CComPtr<IDispatch> instance(new AddinInstance);
    SAFEARRAY* custom = nullptr;
    // An exception from OnConnection is reported as ConnectThrew with its text, or with "?" when
    // it is not a std::exception. A failed HRESULT is reported as ConnectFailed.
    try {
      hr = addin->OnConnection(application_, ext_cm_Startup, instance, &custom);
    } catch (const std::exception& e) {
      return fail(AddinFailure::ConnectThrew, Text(TextId::AddinConnectThrew).arg(name, QString::fromLocal8Bit(e.what())));
    } catch (...) {
      return fail(AddinFailure::ConnectThrew, Text(TextId::AddinConnectThrew).arg(name, "?"));
    }
    if (FAILED(hr)) return fail(AddinFailure::ConnectFailed, Text(TextId::AddinConnectFailed).arg(name, Hex(hr)));
    // Only a fully connected add-in is kept. Its entry holds the add-in and its instance until
    // Shutdown.
    addins_.push_back({progId, std::move(addin), std::move(instance)});
  } catch (const std::exception& e) {
    return fail(AddinFailure::CreateFailed, Text(TextId::AddinCreateFailed).arg(name, QString::fromLocal8Bit(e.what())));
  }
  return report;
}

void AddinLoader::Disable(const std::string& progId) {
  HKEY key = nullptr;
  std::string path = std::string(kAddinsKey) + "\\" + progId;
  // A key that cannot be opened for writing is left as it is, and the add-in is tried again at the
  // next start.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  // Value 2 differs from kLoadAtStartup, so RegisteredAddins still lists the add-in but LoadAll
  // skips it.
  DWORD value = kNotLoaded;
  RegSetValueExA(key, "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void AddinLoader::Shutdown() {
  // Every add-in hears OnBeginShutdown before any is disconnected. Exceptions are swallowed so
  // that one add-in cannot stop the others.
  for (auto& connected : addins_) {
    SAFEARRAY* custom = nullptr;
    try {
      connected.addin->OnBeginShutdown(&custom);
    } catch (...) {
    }
  }
  // Disconnecting may end the process (an add-in is free to); what is
  // disconnected is gone from the list first.
  while (!addins_.empty()) {
    // The entry is moved out, so this Connected, with its add-in and instance, is destroyed at the
    // end of the pass, after OnDisconnection returns.
    Connected connected = std::move(addins_.front());
    addins_.erase(addins_.begin());
    SAFEARRAY* custom = nullptr;
    try {
      connected.addin->OnDisconnection(ext_dm_HostShutdown, &custom);
    } catch (...) {
    }
  }
}

}  // namespace qm::host
