/*
 * Writes and removes the registry entries of the DLL's three COM classes, the mail client's add-in
 * key under HKEY_CURRENT_USER, the type library and the three dual interfaces. Every step's return
 * code goes to a script object that keeps the first failure. Registration skips each step once one
 * has failed, while unregistration attempts every removal and still reports the first failure.
 * Removing a key that does not exist counts as success, so unregistering twice succeeds.
 */
#include "com_registration.h"

#include <vector>

#include "com/hresult.h"
#include "win32/registry.h"

namespace {

struct class_script {
  const char* class_id;
  const char* prog_id;        // versioned ProgID is prog_id + ".1"
  const char* description;    // "Addin Class"
  const char* toolbox_index;  // the page classes' toolbox bitmap; null for the add-in
  bool insertable;
};

// Only the property page is marked insertable; both page classes get toolbox entries and the
// add-in gets none.
constexpr class_script kClasses[] = {
    {kAddinClassId, "Tarsel.Addin", "Addin Class", nullptr, false},
    {kPropPageClassId, "Tarsel.PropPage", "PropPage Class", "102", true},
    {kLitePageClassId, "Tarsel.LitePage", "LitePage Class", "110", false},
};

struct interface_entry {
  const char* iid;
  const char* name;
};

constexpr interface_entry kInterfaces[] = {
    {"{8856BA81-877A-4FDA-B405-8797E829FDC4}", "IAddin"},
    {"{AFE5731B-EF69-4C2E-BD48-888DD92B6CB0}", "IPropPage"},
    {"{3D43B6D2-281E-4954-B405-27966B188BD3}", "ILitePage"},
};

// The marshaller of dual interfaces described by a type library.
constexpr char kDispatchProxyStub[] = "{00020424-0000-0000-C000-000000000046}";

// Creates the key when missing; a null name sets its default value, and the size passed includes
// the terminating zero.
LONG set_string(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return rc;
}

LONG set_dword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
  return rc;
}

// Creates an empty key, used where the key's presence is what matters.
LONG make_key(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (rc == ERROR_SUCCESS) RegCloseKey(handle);
  return rc;
}

// A missing key is treated as already removed.
LONG remove_tree(HKEY root, const std::string& key) {
  const LONG rc = RegDeleteTreeA(root, key.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Only '/' is looked for; a path without one gives an empty folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes one step after another until one fails.
class script {
 public:
  // Keeps the first failure: later codes, failed or not, are ignored, so run(ERROR_SUCCESS) after
  // a failure leaves the failure in place.
  void operator()(LONG rc) {
    if (rc_ == ERROR_SUCCESS) rc_ = rc;
  }
  bool ok() const { return rc_ == ERROR_SUCCESS; }
  // The kept Win32 code is turned into an HRESULT with HRESULT_FROM_WIN32.
  HRESULT result() const { return rc_ == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc_); }

 private:
  LONG rc_ = ERROR_SUCCESS;
};

// Writes the versioned ProgID, then the plain ProgID with CurVer pointing to the versioned one,
// then the CLSID key. Each step is guarded by run.ok(), so an earlier failure, even in another
// class, skips the rest.
void register_class(script& run, const class_script& c, const std::string& module) {
  const std::string versioned = std::string(c.prog_id) + ".1";
  const std::string class_key = std::string("CLSID\\") + c.class_id;
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, versioned, nullptr, c.description));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, versioned + "\\CLSID", nullptr, c.class_id));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, c.prog_id, nullptr, c.description));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, std::string(c.prog_id) + "\\CLSID", nullptr, c.class_id));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, std::string(c.prog_id) + "\\CurVer", nullptr, versioned));
  // The old CLSID tree is deleted before rewriting, so subkeys left by an earlier registration do
  // not survive.
  if (run.ok()) run(remove_tree(HKEY_CLASSES_ROOT, class_key));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key, nullptr, c.description));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\ProgID", nullptr, versioned));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\VersionIndependentProgID", nullptr, c.prog_id));
  if (run.ok()) run(make_key(HKEY_CLASSES_ROOT, class_key + "\\Programmable"));
  if (c.insertable && run.ok()) run(make_key(HKEY_CLASSES_ROOT, class_key + "\\Insertable"));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\InprocServer32", nullptr, module));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\InprocServer32", "ThreadingModel", "Apartment"));
  // Control, ToolboxBitmap32 as "module, index", MiscStatus and Version are written only for
  // classes with a toolbox index.
  if (c.toolbox_index != nullptr) {
    if (run.ok()) run(make_key(HKEY_CLASSES_ROOT, class_key + "\\Control"));
    if (run.ok()) {
      run(set_string(HKEY_CLASSES_ROOT, class_key + "\\ToolboxBitmap32", nullptr,
                     module + ", " + c.toolbox_index));
    }
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\MiscStatus", nullptr, "0"));
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\MiscStatus\\1", nullptr, "131473"));
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\Version", nullptr, "1.0"));
  }
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, class_key + "\\TypeLib", nullptr, kTypeLibraryId));
}

// Registers version 1.0 of the type library for locale 0 and win32 from the module, with the
// module's folder as its help folder. Each interface points at the standard dispatch proxy and at
// the library.
void register_type_library(script& run, const std::string& module) {
  const std::string library = std::string("TypeLib\\") + kTypeLibraryId + "\\1.0";
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, library, nullptr, "qm_sync_ouladin 1.0 Type Library"));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, library + "\\0\\win32", nullptr, module));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, library + "\\FLAGS", nullptr, "0"));
  if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, library + "\\HELPDIR", nullptr, folder_of(module)));
  for (const interface_entry& i : kInterfaces) {
    const std::string key = std::string("Interface\\") + i.iid;
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, key, nullptr, i.name));
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", nullptr, kDispatchProxyStub));
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, kTypeLibraryId));
    if (run.ok()) run(set_string(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version", "1.0"));
  }
}

}  // namespace

// The friendly name in the ANSI code page (GBK): "Qumo 2008 正式版 for ...".
HRESULT register_addin_server(const std::string& module) {
  script run;
  register_class(run, kClasses[0], module);
  // The mail client's add-in entries are written only after the add-in class registered without
  // failure.
  if (run.ok()) {
    run(set_string(HKEY_CURRENT_USER, kMailClientAddinKey, "FriendlyName",
                   "Qumo 2008 \xD5\xFD\xCA\xBD\xB0\xE6 for Office Outlook build 2008-03-14"));
  }
  if (run.ok()) run(set_string(HKEY_CURRENT_USER, kMailClientAddinKey, "Description", "ATLCOM Outlook Addin"));
  if (run.ok()) run(set_dword(HKEY_CURRENT_USER, kMailClientAddinKey, "LoadBehavior", 3));
  if (run.ok()) run(set_dword(HKEY_CURRENT_USER, kMailClientAddinKey, "CommandLineSafe", 0));
  // These calls check run.ok() themselves, so after any failure above they write nothing.
  register_class(run, kClasses[1], module);
  register_class(run, kClasses[2], module);
  register_type_library(run, module);
  return run.result();
}

HRESULT unregister_addin_server() {
  script run;
  // Every removal runs even after one fails; the result is the first failure.
  for (const class_script& c : kClasses) {
    run(remove_tree(HKEY_CLASSES_ROOT, std::string(c.prog_id) + ".1"));
    run(remove_tree(HKEY_CLASSES_ROOT, c.prog_id));
    run(remove_tree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + c.class_id));
  }
  run(remove_tree(HKEY_CURRENT_USER, kMailClientAddinKey));
  run(remove_tree(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kTypeLibraryId));
  for (const interface_entry& i : kInterfaces) run(remove_tree(HKEY_CLASSES_ROOT, std::string("Interface\\") + i.iid));
  return run.result();
}
