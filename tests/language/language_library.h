#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qm_language.h"

namespace qm::test {

// The built language library's file.
std::filesystem::path LanguageLibraryPath();

// GetString of the language library, loaded by path once per process and
// kept loaded; fails the calling test when the library or its export is
// missing (null is returned then).
GetStringFunction LoadGetString();

// Code page 936 text as UTF-8, through the platform's code pages; stops the
// calling test when the text is not valid code page 936.
std::string Utf8FromGbk(const char* gbk);

}  // namespace qm::test
