#pragma once

// Tests of the settings share one registry file per test process: each
// starts from a profile without the product's keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "win32/registry.h"

namespace qm::test {

inline constexpr char kOptions[] = "Software\\Qumo\\Office Outlook";

struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

inline std::optional<StoredValue> ReadValue(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  StoredValue value;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    value.bytes.resize(size);
    rc = RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value;
}

inline void WriteValue(HKEY root, const char* path, const char* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void WriteOption(const char* name, const std::string& text) { WriteValue(HKEY_CURRENT_USER, kOptions, name, REG_SZ, text); }

inline void WriteOption(const char* name, std::uint32_t number) {
  WriteValue(HKEY_CURRENT_USER, kOptions, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4));
}

inline void CreateKey(HKEY root, const char* path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

inline std::optional<std::uint32_t> ReadDword(const char* name) {
  const std::optional<StoredValue> v = ReadValue(HKEY_CURRENT_USER, kOptions, name);
  if (!v || v->type != REG_DWORD || v->bytes.size() != 4) return std::nullopt;
  std::uint32_t n;
  std::memcpy(&n, v->bytes.data(), 4);
  return n;
}

class CleanProfile : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qumo"); }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qumo"); }
};

}  // namespace qm::test
