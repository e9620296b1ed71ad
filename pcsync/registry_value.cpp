#include "registry_value.h"

#include <cstring>

namespace qm::pcsync {
namespace {

std::optional<std::string> read_raw(HKEY key, const char* name, DWORD* type_out) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // Another process may grow the value between the two calls: try again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string data(size + 1, '\0');
    DWORD got = size;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(got);
    if (type_out) *type_out = type;
    return data;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_string(HKEY key, const char* name) {
  DWORD type = REG_NONE;
  std::optional<std::string> data = read_raw(key, name, &type);
  if (!data || type != REG_SZ) return std::nullopt;
  const size_t end = data->find('\0');
  if (end != std::string::npos) data->resize(end);
  return data;
}

std::optional<std::uint32_t> read_dword(HKEY key, const char* name) {
  DWORD type = REG_NONE;
  const std::optional<std::string> data = read_raw(key, name, &type);
  if (!data || type != REG_DWORD || data->size() != sizeof(std::uint32_t)) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, data->data(), sizeof value);
  return value;
}

std::optional<std::string> read_bytes(HKEY key, const char* name) { return read_raw(key, name, nullptr); }

bool write_string(HKEY key, const char* name, std::string_view text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

bool write_dword(HKEY key, const char* name, std::uint32_t value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

bool write_binary(HKEY key, const char* name, std::string_view bytes) {
  return RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool registry_key::open(HKEY root, const char* path, REGSAM access) {
  close();
  if (RegOpenKeyExA(root, path, 0, access, &key_) == ERROR_SUCCESS) return true;
  key_ = nullptr;
  return false;
}

bool registry_key::create(HKEY root, const char* path, REGSAM access) {
  close();
  if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key_, nullptr) ==
      ERROR_SUCCESS)
    return true;
  key_ = nullptr;
  return false;
}

void registry_key::close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace qm::pcsync
