#pragma once

#include <string>
#include <string_view>

namespace qm::setup {

// Writes `bytes` to `path` through a temporary file in the same folder that
// is renamed into place, so a reader sees the old file or the new one whole.
// Mode 0755 when `executable`, else 0644. False when anything fails (the
// temporary file is then removed).
bool write_file_replacing(const std::string& path, std::string_view bytes, bool executable);

// Copies the file at `from` the same way.
bool copy_file_replacing(const std::string& from, const std::string& to, bool executable);

}  // namespace qm::setup
