#pragma once

// The files the installer carries inside itself, by resource id. The bytes
// are placed in the program when it is built.

#include <optional>
#include <string_view>

namespace qm::setup {

inline constexpr int kAddinResource = 101;
inline constexpr int kFormResource = 102;
inline constexpr int kHelpResource = 103;
inline constexpr int kShortcutResource = 105;
inline constexpr int kLanguageResource = 106;

// The bytes of resource `id`; nothing when the program carries no such
// resource (or an empty one).
std::optional<std::string_view> find_resource(int id);

// Writes resource `id` to `path` byte for byte, replacing any file there
// (through a temporary file renamed into place). False when the id is 0,
// the path is empty, the resource is missing or empty, or the file cannot be
// written.
bool write_resource(int id, const std::string& path, bool executable);

}  // namespace qm::setup
