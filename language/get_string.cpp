#include "qm_language.h"

#include "string_table.h"

extern "C" __attribute__((visibility("default"))) const char* GetString(int language, int row) {
  using qm::language::kLanguages;
  // Chinese only for language 0; every other value, negative ones included,
  // falls back to English.
  const auto& texts = kLanguages[language == 0 ? 0 : 1];
  if (row < 0 || row >= texts.count) return nullptr;
  return texts.rows[row];
}
