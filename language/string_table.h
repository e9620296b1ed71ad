#pragma once

// The two-language text table, generated at build time from
// string_table.txt. Constant data: nothing is set up at load beyond the
// loader's own relocations.

namespace qm::language {

// Language 0 is Simplified Chinese, language 1 English.
inline constexpr int kLanguageCount = 2;

struct LanguageTexts {
  int count;
  const char* const* rows;  // `count` zero-terminated texts in code page 936
};

extern const LanguageTexts kLanguages[kLanguageCount];

}  // namespace qm::language
