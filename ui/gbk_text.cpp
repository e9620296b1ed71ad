/*
 * Converts Qt text to code page 936 in two WideCharToMultiByte passes, one to size the buffer and
 * one to fill it. A validator uses that byte count to limit what an entry may hold.
 */
#include "gbk_text.h"

#include "win32/codepage.h"

namespace qm::ui {

std::string to_gbk(const QString& text) {
  if (text.isEmpty()) return {};
  const std::u16string wide = text.toStdU16String();
  const int units = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_GBK, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_GBK, 0, wide.data(), units, out.data(), length, nullptr, nullptr);
  return out;
}

QValidator::State gbk_length_validator::validate(QString& input, int& position) const {
  (void)position;
  // Counts bytes, not characters: with max_bytes 4, two double-byte characters fit and a third is
  // refused.
  return to_gbk(input).size() <= max_bytes_ ? Acceptable : Invalid;
}

}  // namespace qm::ui
