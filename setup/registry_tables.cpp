/*
 * Writes and deletes the installer's registry values through pcsync's key and value helpers. The
 * option and uninstall writers try every write and report whether all of them succeeded. The
 * add-in writer builds its HKCR keys from a table and ignores failures. The remover deletes the
 * roots of the keys that the add-in writer creates.
 */
#include "registry_tables.h"

#include "qm_service_defaults.h"
#include "registry_value.h"
#include "setup_texts.h"
#include "win32/registry.h"

namespace qm::setup {

using pcsync::read_dword;
using pcsync::registry_key;
using pcsync::write_dword;
using pcsync::write_string;

namespace {

// Joins with a forward slash: folder "/opt/q" and kSetupFile give "/opt/q/Setup".
std::string in_folder(const std::string& folder, const char* name) { return folder + "/" + name; }

std::string display_name() { return to_ansi(kProductName) + " (" + to_ansi(kInstalledVersion) + ")"; }

// One HKCR value to write. A null key takes the next entry of class_keys, in order.
struct class_value {
  const char* key;
  const char* name;  // null: the key's unnamed value
  std::string data;
};

}  // namespace

bool write_options(const std::string& folder) {
  registry_key key;
  if (!key.create(HKEY_CURRENT_USER, pcsync::kOptionsKey, KEY_ALL_ACCESS)) return false;
  HKEY k = key.get();
  bool ok = true;
  // Each write stands to the left of `&& ok`, so it runs even after an earlier failure and ok only
  // records the failure. SendContact is written only when read_dword's result tests false, so a
  // stored nonzero value is kept.
  if (!read_dword(k, "SendContact")) ok = write_dword(k, "SendContact", 1) && ok;
  ok = write_dword(k, "LanguageCode", 1033) && ok;
  ok = write_dword(k, "Used", 1) && ok;
  ok = write_dword(k, "SyncContact", 1) && ok;
  ok = write_dword(k, "SyncCalendar", 1) && ok;
  ok = write_dword(k, "SyncTask", 1) && ok;
  ok = write_dword(k, "Port", kQmDefaultSyncPort) && ok;
  ok = write_string(k, "Address", kSyncAddress) && ok;
  ok = write_string(k, "Contact", "cont") && ok;
  ok = write_string(k, "Calendar", "cal") && ok;
  ok = write_string(k, "Task", "task") && ok;
  ok = write_string(k, "DllPath", in_folder(folder, kFormFile)) && ok;
  ok = write_string(k, "HelpPath", in_folder(folder, kHelpFile)) && ok;
  ok = write_string(k, "LanguagePath", in_folder(folder, kLanguageFile)) && ok;
  ok = write_string(k, "Path", folder) && ok;
  ok = write_dword(k, "FirstUse", 1) && ok;
  ok = write_string(k, "Version", to_ansi(kInstalledVersion)) && ok;
  return ok;
}

bool write_uninstall_entry(const std::string& folder) {
  registry_key key;
  if (!key.create(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_ALL_ACCESS)) return false;
  HKEY k = key.get();
  // The first write seeds ok, and every later write is combined into it the same way as in
  // write_options.
  bool ok = write_string(k, "DisplayName", display_name());
  ok = write_string(k, "HelpLink", kHomePage) && ok;
  ok = write_string(k, "Inno Setup: App Path", folder) && ok;
  ok = write_string(k, "Inno Setup: Setup Version", kBuildText) && ok;
  ok = write_string(k, "UninstallString", in_folder(folder, kSetupFile)) && ok;
  ok = write_string(k, "URLInfoAbout", kHomePage) && ok;
  ok = write_string(k, "URLUpdateInfo", kHomePage) && ok;
  return ok;
}

void write_addin_registration(const std::string& folder) {
  {
    registry_key key;
    if (key.create(HKEY_CURRENT_USER, kAddinKey, KEY_ALL_ACCESS)) {
      write_dword(key.get(), "CommandLineSafe", 0);
      write_string(key.get(), "Description", "ATLCOM Outlook Addin");
      write_string(key.get(), "FriendlyName", "Qumo 2007 beta4 for Office Outlook build 2007-11-9");
      write_dword(key.get(), "LoadBehavior", 3);
    }
  }
  // The table below stores c_str pointers into clsid and server, so both strings must outlive the
  // loop.
  const std::string clsid = std::string("CLSID\\") + kClassId;
  const std::string server = clsid + "\\InprocServer32";
  const class_value table[] = {
      {"Tarsel.Addin.1", "CLSID", kClassId},
      {"Tarsel.Addin.1", nullptr, "Addin Class"},
      {"Tarsel.Addin", "CLSID", kClassId},
      {"Tarsel.Addin", "CurVer", "Tarsel.Addin.1"},
      {"Tarsel.Addin", nullptr, "Addin Class"},
      {"Tarsel.Addin.1\\CLSID", nullptr, kClassId},
      {"Tarsel.Addin\\CLSID", nullptr, kClassId},
      {"Tarsel.Addin\\CurVer", nullptr, "Tarsel.Addin.1"},
      {clsid.c_str(), nullptr, "Addin Class"},
      {nullptr, nullptr, "Tarsel.Addin.1"},  // ProgID
      {nullptr, nullptr, "Tarsel.Addin"},    // VersionIndependentProgID
      {nullptr, nullptr, kTypeLibId},        // TypeLib
      {server.c_str(), nullptr, in_folder(folder, kAddinFile)},
      {server.c_str(), "ThreadingModel", "Apartment"},
  };
  // Three table rows have a null key and take these paths in this order: ProgID,
  // VersionIndependentProgID, TypeLib. The rows and this array must stay in step.
  const std::string class_keys[] = {clsid + "\\ProgID", clsid + "\\VersionIndependentProgID", clsid + "\\TypeLib"};
  int class_key = 0;
  for (const class_value& row : table) {
    const std::string path = row.key ? row.key : class_keys[class_key++];
    registry_key key;
    // A key that cannot be created skips its row silently, and write_string's result is not
    // checked.
    if (key.create(HKEY_CLASSES_ROOT, path.c_str(), KEY_ALL_ACCESS)) write_string(key.get(), row.name, row.data);
  }
}

void remove_addin_registration() {
  // Both deletes run for every key, and their results are ignored.
  RegDeleteTreeA(HKEY_CURRENT_USER, kAddinKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kAddinKey);
  // These are the HKCR roots that write_addin_registration creates: both ProgIDs and the class
  // key.
  for (const std::string& key : {std::string("Tarsel.Addin.1"), std::string("Tarsel.Addin"),
                                std::string("CLSID\\") + kClassId}) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  }
}

}  // namespace qm::setup
