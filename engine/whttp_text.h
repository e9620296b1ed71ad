#pragma once

// ASCII helpers of the HTTP code: header names, content types and host
// names compare without regard to letter case.

#include <cstddef>

constexpr char whttp_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// True when the first `length` bytes of `text` equal those of `prefix`
// ignoring case. Stops at the first difference, so a shorter zero-terminated
// `text` is no match.
inline bool whttp_equal_nocase(const char* text, const char* prefix, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (whttp_lower(text[i]) != whttp_lower(prefix[i])) return false;
  }
  return true;
}
