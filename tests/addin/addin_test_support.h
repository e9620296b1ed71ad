#pragma once

// What the add-in's tests share: the product's option values, writing them,
// and the English texts of the language table the add-in shows.

#include <cstdint>
#include <string>

#include "win32/registry.h"

namespace qm::test {

inline constexpr char kOptions[] = "Software\\Qumo\\Office Outlook";

void SetOption(const char* name, const std::string& value);
void SetOption(const char* name, std::uint32_t value);
std::string OptionString(const char* name);
// -1 when absent.
long long OptionDword(const char* name);

// The built language library and user-interface library.
std::string LanguageLibrary();
std::string FormLibrary();

// The options of an installation whose libraries are the language library
// and `ui_library`.
void InstallOptions(const std::string& ui_library);

// The language table's text in code page 936 and as UTF-16.
std::string Text(int language, int row);
std::u16string WideText(int language, int row);

}  // namespace qm::test
