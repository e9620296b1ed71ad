#pragma once

// Copies a text into a fixed-size field: at most size - 1 bytes, always
// zero-terminated, the rest of the field left as it was. Every text field
// of the records shared between the deliverables is filled through it.

#include <cstddef>
#include <cstring>
#include <string_view>

inline void copy_text_field(char* field, std::size_t size, std::string_view text) {
  if (size == 0) return;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <std::size_t N>
void copy_text_field(char (&field)[N], std::string_view text) {
  copy_text_field(field, N, text);
}

// The text of a field, up to its terminator or its end.
template <std::size_t N>
std::string_view text_field(const char (&field)[N]) {
  const void* end = std::memchr(field, 0, N);
  return std::string_view(field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N);
}
