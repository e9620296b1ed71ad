#pragma once

// The registry helper of the library's windows: one object per use, made
// on the stack, holding one open key that it closes when it goes. When the
// key cannot be opened every read gives an empty text and every write or
// removal fails.

#include <cstdint>
#include <string>

#include "win32/registry.h"

namespace qm::ui {

class qumo_register {
 public:
  static constexpr DWORD kBufferSize = 8192;

  qumo_register() = default;
  ~qumo_register() { close(); }
  qumo_register(const qumo_register&) = delete;
  qumo_register& operator=(const qumo_register&) = delete;

  // Opens `path` under `root` with full access; false (and no key kept)
  // when it cannot be opened.
  bool open(const char* path, HKEY root = HKEY_CURRENT_USER);
  void close();
  bool is_open() const { return key_ != nullptr; }

  // `out` is emptied first. 0 without a key; otherwise 1, with the value's
  // text (at most 8192 bytes, up to its first zero) or an empty text when
  // the value does not exist.
  int read_text(const char* name, std::string& out);
  // A 4-byte REG_DWORD; 1 on success, 0 without a key or on failure.
  int write_dword(const char* name, std::uint32_t value);
  // Removes a value; a missing value is no error. 0 only without a key.
  int remove(const char* name);

 private:
  HKEY key_ = nullptr;
  DWORD last_type_ = REG_NONE;
  DWORD last_size_ = 0;
};

}  // namespace qm::ui
