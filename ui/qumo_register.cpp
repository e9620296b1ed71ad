/*
 * Wraps one registry key: open replaces any key already held, and each read, write or removal
 * first checks that a key is open. close, also run by the destructor, releases the key.
 */
#include "qumo_register.h"

#include <vector>

namespace qm::ui {

bool qumo_register::open(const char* path, HKEY root) {
  // Any key from an earlier open is released first, so a failed open leaves the object with no
  // key.
  close();
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

void qumo_register::close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

int qumo_register::read_text(const char* name, std::string& out) {
  out.clear();
  if (!key_) return 0;
  // The buffer is one byte longer than the size handed to the query, so a value filling all 8192
  // bytes still gets a terminator.
  std::vector<char> buffer(kBufferSize + 1, '\0');
  last_size_ = kBufferSize;
  last_type_ = REG_NONE;
  const LONG rc = RegQueryValueExA(key_, name, nullptr, &last_type_, reinterpret_cast<BYTE*>(buffer.data()), &last_size_);
  if (rc == ERROR_SUCCESS) {
    // Stored texts may lack their terminator: the buffer always has one.
    buffer[std::min<DWORD>(last_size_, kBufferSize)] = '\0';
    out = buffer.data();
  }
  return 1;
}

int qumo_register::write_dword(const char* name, std::uint32_t value) {
  if (!key_) return 0;
  const DWORD data = value;
  return RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS
             ? 1
             : 0;
}

int qumo_register::remove(const char* name) {
  if (!key_) return 0;
  RegDeleteValueA(key_, name);
  return 1;
}

}  // namespace qm::ui
