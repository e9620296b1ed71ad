#pragma once

// Reading and writing single registry values of the product's keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win32/registry.h"

namespace qm::pcsync {

// Keys under HKEY_CURRENT_USER.
inline constexpr char kOptionsKey[] = "Software\\Qumo\\Office Outlook";
inline constexpr char kProductKey[] = "Software\\Qumo";

// A REG_SZ value without any terminating zeros; nothing when the value is
// missing or of another type.
std::optional<std::string> read_string(HKEY key, const char* name);
// A 4-byte REG_DWORD value.
std::optional<std::uint32_t> read_dword(HKEY key, const char* name);
// The bytes of a value of any type.
std::optional<std::string> read_bytes(HKEY key, const char* name);

// Strings are written without a terminating zero.
bool write_string(HKEY key, const char* name, std::string_view text);
bool write_dword(HKEY key, const char* name, std::uint32_t value);
bool write_binary(HKEY key, const char* name, std::string_view bytes);

// An open key closed when the object goes.
class registry_key {
 public:
  registry_key() = default;
  ~registry_key() { close(); }
  registry_key(const registry_key&) = delete;
  registry_key& operator=(const registry_key&) = delete;

  // Opens an existing key.
  bool open(HKEY root, const char* path, REGSAM access);
  // Opens the key, creating it when missing.
  bool create(HKEY root, const char* path, REGSAM access);
  void close();
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace qm::pcsync
