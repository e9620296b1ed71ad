#include "addin_test_support.h"

#include <gtest/gtest.h>

#include "item_text.h"
#include "qm_language.h"
#include "temp_dir.h"
#include "win32/module.h"

namespace qm::test {

void SetOption(const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOptions, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

void SetOption(const char* name, std::uint32_t value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOptions, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

std::string OptionString(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kOptions, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

long long OptionDword(const char* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kOptions, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return -1;
  }
  return value;
}

std::string LanguageLibrary() { return (BinDir() / "qm_sync_language.so").string(); }
std::string FormLibrary() { return (BinDir() / "qm_sync_form.so").string(); }

void InstallOptions(const std::string& ui_library) {
  SetOption("LanguagePath", LanguageLibrary());
  SetOption("DllPath", ui_library);
}

std::string Text(int language, int row) {
  static GetStringFunction get_string = reinterpret_cast<GetStringFunction>(
      GetProcAddress(LoadLibraryA(LanguageLibrary().c_str()), "GetString"));
  const char* text = get_string ? get_string(language, row) : nullptr;
  return text ? text : "";
}

std::u16string WideText(int language, int row) { return qm::pcsync::wide_from_ansi(Text(language, row)); }

}  // namespace qm::test
