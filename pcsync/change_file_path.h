#pragma once

// Where the change files of an account lie: "<Path>/User/<user>/dbconf" plus
// the store suffix and ".tws", "Path" being the installation folder of the
// options key. The folders are created level by level; when one can neither
// be found nor created, the files go straight into the fallback root, the
// user's home folder (also used when "Path" is absent, empty or the drive
// root "c:").

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::pcsync {

inline constexpr std::uint32_t kChangePathOk = 0xF0000000u;
// The change-file paths cannot be built.
inline constexpr std::uint32_t kChangePathFailed = 0xF1050000u;

inline constexpr char kContactsSuffix[] = "_cont";
inline constexpr char kCalendarSuffix[] = "_cal";
inline constexpr char kTasksSuffix[] = "_task";

// True when the user name can be a folder name: not empty, not "." or "..",
// without "/", "\" or control characters.
bool is_safe_user_folder(std::string_view user);

// The folder of the account's change files, created when missing; empty
// when the user name is refused.
std::string change_file_folder(std::string_view user);

// The change file of one store: the folder above, "/dbconf", the suffix and
// ".tws". kChangePathOk, or kChangePathFailed (path left empty).
std::uint32_t change_file_path(std::string_view user, std::string_view suffix, std::string* path);

struct change_file_paths {
  std::string contacts;
  std::string calendar;
  std::string tasks;
};

// The three paths of an account. kChangePathOk or kChangePathFailed.
std::uint32_t build_change_file_paths(std::string_view user, change_file_paths* paths);

}  // namespace qm::pcsync
