// Registering and unregistering the add-in module through regsvr32, and its
// class factories.

#include <gtest/gtest.h>

#include <map>

#include "../platform/child_process.h"
#include "com/class_factory.h"
#include "com/com_ptr.h"
#include "mailclient/object_model.h"
#include "office/extensibility.h"
#include "temp_dir.h"
#include "win32/module.h"
#include "win32/registry.h"

namespace {

// Registry paths of the three classes and the type library, compared below against what
// registration writes and unregistration removes.
const std::string kAddinClass = "CLSID\\{C704648D-6030-47E9-ADBA-1E13B6A784AE}";
const std::string kPropPageClass = "CLSID\\{BE1A7148-9F02-40F9-AB5A-5AD4E7D11E62}";
const std::string kLitePageClass = "CLSID\\{21881BCB-9F1E-42CE-BD5B-ED0E13379A54}";
const std::string kTypeLib = "{EDDBDEA4-5C07-453F-BE8C-81D738984381}";
const char kAddinsKey[] = "Software\\Microsoft\\Office\\Outlook\\Addins";

// The add-in module as built next to the tests; registration writes this path into the class and
// type library keys.
std::string Module() { return (qm::test::BinDir() / "qm_sync_ouladin.so").string(); }

// Runs regsvr32 in a child process, silent (/s), adding /u to unregister, and returns its exit
// code; every test here expects 0.
int Regsvr(bool unregister, const std::string& module = Module()) {
  std::vector<std::string> argv{(qm::test::BinDir() / "regsvr32").string(), "/s"};
  if (unregister) argv.push_back("/u");
  argv.push_back(module);
  return qm::test::RunChild(argv).exitCode;
}

// Every value below `key`, as "sub\key|name=data" (name "@" for the
// default value; DWORDs in decimal), keys without values as "sub\key|".
void Collect(HKEY root, const std::string& key, const std::string& prefix, std::map<std::string, std::string>& out) {
  HKEY handle = nullptr;
  // A key that cannot be opened adds nothing, so a missing tree compares equal to an empty map.
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  bool any = false;
  for (DWORD i = 0;; ++i) {
    // Fixed buffers: a name over 256 or data over 1024 bytes makes RegEnumValueA return something
    // other than ERROR_SUCCESS, which ends the value loop.
    char name[256] = {};
    DWORD name_size = sizeof name;
    BYTE data[1024] = {};
    DWORD data_size = sizeof data;
    DWORD type = 0;
    // Any result other than ERROR_SUCCESS stops the loop, including ERROR_NO_MORE_ITEMS past the
    // last value.
    if (RegEnumValueA(handle, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    any = true;
    std::string text;
    if (type == REG_DWORD) {
      DWORD value = 0;
      // DWORD data is copied out with memcpy and printed in decimal. Every other type is read as a
      // zero-terminated string, which the zeroed buffer ends for data shorter than 1024 bytes.
      std::memcpy(&value, data, sizeof value);
      text = std::to_string(value);
    } else {
      text = reinterpret_cast<const char*>(data);
    }
    // The unnamed default value is stored under @, as in InprocServer32|@.
    out[prefix + "|" + (name[0] ? name : "@")] = text;
  }
  // Subkey names are gathered first and the handle is closed before recursing, so only one key is
  // held open at a time.
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD name_size = sizeof name;
    if (RegEnumKeyExA(handle, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(handle);
  // A key with neither values nor subkeys still appears, as prefix| with empty data; this is how
  // Programmable| and Control| show up in the expected maps.
  if (!any && children.empty()) out[prefix + "|"] = "";
  for (const std::string& child : children) {
    // Top-level children get no leading backslash and deeper ones are joined with one, giving
    // entries such as MiscStatus\1|@.
    Collect(root, key + "\\" + child, prefix.empty() ? child : prefix + "\\" + child, out);
  }
}

// Flattens a whole subtree into one map, so a test can compare all of a key's contents, extras
// included, with a single EXPECT_EQ.
std::map<std::string, std::string> Tree(HKEY root, const std::string& key) {
  std::map<std::string, std::string> out;
  Collect(root, key, "", out);
  return out;
}

bool KeyExists(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

TEST(ComRegistration, RegistrationWritesTheThreeClassesTheAddinKeyAndTheTypeLibrary) {
  // Exact map equality means any extra value or subkey under these keys fails the test, not only a
  // missing one.
  ASSERT_EQ(Regsvr(false), 0);
  const std::string module = Module();
  const std::map<std::string, std::string> addin_class = {
      {"|@", "Addin Class"},
      {"InprocServer32|@", module},
      {"InprocServer32|ThreadingModel", "Apartment"},
      {"ProgID|@", "Tarsel.Addin.1"},
      {"Programmable|", ""},
      {"TypeLib|@", kTypeLib},
      {"VersionIndependentProgID|@", "Tarsel.Addin"},
  };
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, kAddinClass), addin_class);
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, "Tarsel.Addin"),
            (std::map<std::string, std::string>{{"|@", "Addin Class"},
                                                {"CLSID|@", "{C704648D-6030-47E9-ADBA-1E13B6A784AE}"},
                                                {"CurVer|@", "Tarsel.Addin.1"}}));
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, "Tarsel.Addin.1"),
            (std::map<std::string, std::string>{{"|@", "Addin Class"},
                                                {"CLSID|@", "{C704648D-6030-47E9-ADBA-1E13B6A784AE}"}}));
  // The add-in key lives under the current user, not the classes root. Its values all sit directly
  // on the key, hence entries starting with |.
  const std::map<std::string, std::string> addin_key = {
      {"|CommandLineSafe", "0"},
      {"|Description", "ATLCOM Outlook Addin"},
      {"|FriendlyName", "Qumo 2008 \xD5\xFD\xCA\xBD\xB0\xE6 for Office Outlook build 2008-03-14"},
      {"|LoadBehavior", "3"},
  };
  EXPECT_EQ(Tree(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\Tarsel.Addin"), addin_key);

  std::map<std::string, std::string> page = {
      {"|@", "PropPage Class"},
      {"Control|", ""},
      {"InprocServer32|@", module},
      {"InprocServer32|ThreadingModel", "Apartment"},
      {"Insertable|", ""},
      {"MiscStatus|@", "0"},
      {"MiscStatus\\1|@", "131473"},
      {"ProgID|@", "Tarsel.PropPage.1"},
      {"Programmable|", ""},
      {"ToolboxBitmap32|@", module + ", 102"},
      {"TypeLib|@", kTypeLib},
      {"Version|@", "1.0"},
      {"VersionIndependentProgID|@", "Tarsel.PropPage"},
  };
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, kPropPageClass), page);
  // The lite page's entry equals the property page's except that it has no Insertable key, has its
  // own class and ProgID names, and uses bitmap resource 110 instead of 102.
  page.erase("Insertable|");
  page["|@"] = "LitePage Class";
  page["ProgID|@"] = "Tarsel.LitePage.1";
  page["VersionIndependentProgID|@"] = "Tarsel.LitePage";
  page["ToolboxBitmap32|@"] = module + ", 110";
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, kLitePageClass), page);
  EXPECT_EQ(Tree(HKEY_CLASSES_ROOT, "Tarsel.LitePage")["CurVer|@"], "Tarsel.LitePage.1");

  // Only selected entries of the type library and interface keys are checked, through at(), so a
  // missing entry throws and fails the test.
  const auto library = Tree(HKEY_CLASSES_ROOT, "TypeLib\\" + kTypeLib);
  EXPECT_EQ(library.at("1.0\\0\\win32|@"), module);
  EXPECT_EQ(library.at("1.0\\FLAGS|@"), "0");
  EXPECT_EQ(library.at("1.0\\HELPDIR|@"), qm::test::BinDir().string());
  const auto addin_interface = Tree(HKEY_CLASSES_ROOT, "Interface\\{8856BA81-877A-4FDA-B405-8797E829FDC4}");
  EXPECT_EQ(addin_interface.at("|@"), "IAddin");
  EXPECT_EQ(addin_interface.at("TypeLib|@"), kTypeLib);
  EXPECT_EQ(addin_interface.at("TypeLib|Version"), "1.0");
}

TEST(ComRegistration, RegistrationReplacesTheWholeClassKeyAndUnregistrationRemovesOnlyItsOwnKeys) {
  // Something left over in the class key and a neighbour in the add-ins key.
  HKEY key = nullptr;
  // The stale subkey must be gone after registration, which shows the class key is replaced as a
  // whole rather than merged into.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (kAddinClass + "\\Stale").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kAddinsKey) + "\\Other.Addin").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(Regsvr(false), 0);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAddinClass + "\\Stale"));

  // Unregistration removes the ProgIDs, class keys, type library and interface, but leaves the
  // shared CLSID parent and the neighbouring add-in key.
  ASSERT_EQ(Regsvr(true), 0);
  for (const char* gone : {"Tarsel.Addin", "Tarsel.Addin.1", "Tarsel.PropPage", "Tarsel.PropPage.1",
                           "Tarsel.LitePage", "Tarsel.LitePage.1"}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
  }
  for (const std::string& gone : {kAddinClass, kPropPageClass, kLitePageClass, "TypeLib\\" + kTypeLib,
                                  std::string("Interface\\{8856BA81-877A-4FDA-B405-8797E829FDC4}")}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
  }
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\Tarsel.Addin"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\Other.Addin"));

  // Unregistering what is not there is no error.
  EXPECT_EQ(Regsvr(true), 0);
}

TEST(ComRegistration, FactoriesMakeTheThreeClassesAndTheModuleCountsThem) {
  // Loads the module into this process and calls its exported entry points directly, without
  // registering it.
  HMODULE module = LoadLibraryA(Module().c_str());
  ASSERT_NE(module, nullptr);
  auto get_class = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(get_class && can_unload);
  // With no object created and no lock held, the module reports it can unload.
  EXPECT_EQ(can_unload(), S_OK);

  const CLSID addin = {0xC704648D, 0x6030, 0x47E9, {0xAD, 0xBA, 0x1E, 0x13, 0xB6, 0xA7, 0x84, 0xAE}};
  const CLSID lite = {0x21881BCB, 0x9F1E, 0x42CE, {0xBD, 0x5A, 0xED, 0x0E, 0x13, 0x37, 0x9A, 0x54}};
  const CLSID prop = {0xBE1A7148, 0x9F02, 0x40F9, {0xAB, 0x5A, 0x5A, 0xD4, 0xE7, 0xD1, 0x1E, 0x62}};
  const CLSID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  // Preset to a non-null value so the check below shows the failing call clears the out pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class(other, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);

  CComPtr<IClassFactory> addin_factory;
  ASSERT_EQ(get_class(addin, IID_IClassFactory, reinterpret_cast<void**>(&addin_factory)), S_OK);
  CComPtr<_IDTExtensibility2> extensibility;
  ASSERT_EQ(addin_factory->CreateInstance(nullptr, IID__IDTExtensibility2, reinterpret_cast<void**>(&extensibility)),
            S_OK);
  // The live instance keeps the module loaded. Once it is released the answer returns to S_OK
  // while the factory is still held, so holding a factory alone does not block unloading.
  // LockServer(TRUE) blocks it until the matching LockServer(FALSE).
  EXPECT_EQ(can_unload(), S_FALSE);
  extensibility.Release();
  EXPECT_EQ(can_unload(), S_OK);
  addin_factory->LockServer(TRUE);
  EXPECT_EQ(can_unload(), S_FALSE);
  addin_factory->LockServer(FALSE);
  EXPECT_EQ(can_unload(), S_OK);

  CComPtr<IClassFactory> lite_factory;
  ASSERT_EQ(get_class(lite, IID_IClassFactory, reinterpret_cast<void**>(&lite_factory)), S_OK);
  CComPtr<PropertyPage> page;
  ASSERT_EQ(lite_factory->CreateInstance(nullptr, IID_PropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  BSTR help = nullptr;
  LONG context = 0;
  VARIANT_BOOL dirty = VARIANT_FALSE;
  // The lite page answers E_POINTER for a null out pointer and otherwise E_NOTIMPL for page info,
  // dirty state and Apply.
  EXPECT_EQ(page->GetPageInfo(nullptr, &context), E_POINTER);
  EXPECT_EQ(page->GetPageInfo(&help, &context), E_NOTIMPL);
  EXPECT_EQ(page->get_Dirty(nullptr), E_POINTER);
  EXPECT_EQ(page->get_Dirty(&dirty), E_NOTIMPL);
  EXPECT_EQ(page->Apply(), E_NOTIMPL);
  page.Release();

  CComPtr<IClassFactory> prop_factory;
  ASSERT_EQ(get_class(prop, IID_IClassFactory, reinterpret_cast<void**>(&prop_factory)), S_OK);
  CComPtr<IDispatch> prop_page;
  EXPECT_EQ(prop_factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&prop_page)), S_OK);
  prop_page.Release();
  // All instances are released and no lock is held, so the answer is S_OK although the three
  // factories are still referenced.
  EXPECT_EQ(can_unload(), S_OK);
}

}  // namespace
