#pragma once

// What the registry says about an earlier installation, and the folder a new
// one proposes.

#include <optional>
#include <string>

namespace qm::setup {

// Installed: the options key opens, its "Used" reads 1 and the folder named
// by its "Path" exists.
bool is_installed();
// The "Path" value of the options key; nothing when the key or value is
// missing.
std::optional<std::string> installed_path();

// The installed build compared with this one: the "Version" value's
// YYYYMMDD minus this build's, or -1 when the value is missing or is not
// the 16-character form "build YYYY-MM-DD".
long version_difference();
long version_difference(const std::optional<std::string>& version);

// "ProgramFilesDir" under HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion"
// followed by "/Qumo_Sync"; without that value, the per-user install root.
std::string default_folder();

// The Favorites folder from the shell folders, when it exists.
std::optional<std::string> favorites_folder();

}  // namespace qm::setup
