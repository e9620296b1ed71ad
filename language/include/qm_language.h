#pragma once

// The one export of the language library (qm_sync_language.so), which the
// add-in and the user-interface library look up by name ("GetString").
//
// GetString(language, row) gives the text of `row` in `language`: 0 is
// Simplified Chinese, any other language English. The text is a constant
// zero-terminated string in code page 936, valid while the library is
// loaded; callers never free or change it. A row outside the table gives
// null.

extern "C" const char* GetString(int language, int row);

using GetStringFunction = const char* (*)(int language, int row);
