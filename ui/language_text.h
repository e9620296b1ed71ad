#pragma once

// The texts of the windows. They come from the string function the add-in
// hands over (held in the exported cells __GetLanguageString and
// __LanguageIndex) as code page 936 text.

#include <QString>

namespace qm::ui {

// Row n of the language table in the language the add-in's index names;
// null when no string function has been handed over or the row is missing.
const char* language_text(int row);

// The same row as a Qt string; empty when language_text gives null.
QString ui_text(int row);

// Code page 936 text (the language table's and the add-in's) as a Qt
// string; null gives an empty string.
QString from_gbk(const char* text);

}  // namespace qm::ui
