#include "language_text.h"

#include <string>

#include "exported_cells.h"
#include "win32/codepage.h"

namespace qm::ui {

const char* language_text(int row) {
  if (!__GetLanguageString) return nullptr;
  // An add-in that gave no index reads as English, like any language but 0.
  const int language = __LanguageIndex ? *__LanguageIndex : 1;
  return __GetLanguageString(language, row);
}

QString ui_text(int row) { return from_gbk(language_text(row)); }

QString from_gbk(const char* text) {
  if (!text || !*text) return {};
  const int length = MultiByteToWideChar(CP_GBK, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_GBK, 0, text, -1, wide.data(), length);
  wide.pop_back();  // the converted terminator
  return QString::fromStdU16String(wide);
}

}  // namespace qm::ui
