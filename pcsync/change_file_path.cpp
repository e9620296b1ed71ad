#include "change_file_path.h"

#include <cstdlib>
#include <optional>

#include "registry_value.h"
#include "win32/file.h"

namespace qm::pcsync {

namespace {

// The drive root of the original layout; on this system the home folder.
std::string fallback_root() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) : std::string(".");
}

bool is_drive_root(std::string_view path) {
  if (path.size() < 2 || path.size() > 3) return false;
  if ((path[0] | 0x20) != 'c' || path[1] != ':') return false;
  return path.size() == 2 || path[2] == '\\' || path[2] == '/';
}

std::string installation_root() {
  std::optional<std::string> path;
  registry_key key;
  if (key.open(HKEY_CURRENT_USER, kOptionsKey, KEY_QUERY_VALUE)) {
    path = read_string(key.get(), "Path");
  }
  if (!path || path->empty() || is_drive_root(*path)) return fallback_root();
  while (path->size() > 1 && path->back() == '/') path->pop_back();
  return *path;
}

}  // namespace

bool is_safe_user_folder(std::string_view user) {
  if (user.empty() || user == "." || user == "..") return false;
  for (const char c : user) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string change_file_folder(std::string_view user) {
  if (!is_safe_user_folder(user)) return {};
  std::string folder = installation_root();
  if (folder != "/") folder += '/';
  folder += "User/";
  folder += user;
  if (qm::platform::CreateFolderPath(folder)) return folder;
  return fallback_root();
}

std::uint32_t change_file_path(std::string_view user, std::string_view suffix, std::string* path) {
  path->clear();
  std::string folder = change_file_folder(user);
  if (folder.empty()) return kChangePathFailed;
  if (folder.back() != '/') folder += '/';
  *path = folder + "dbconf" + std::string(suffix) + ".tws";
  return kChangePathOk;
}

std::uint32_t build_change_file_paths(std::string_view user, change_file_paths* paths) {
  *paths = change_file_paths{};
  for (auto [suffix, path] :
       {std::pair{kContactsSuffix, &paths->contacts}, std::pair{kCalendarSuffix, &paths->calendar},
        std::pair{kTasksSuffix, &paths->tasks}}) {
    if (const std::uint32_t result = change_file_path(user, suffix, path);
        result != kChangePathOk) {
      *paths = change_file_paths{};
      return result;
    }
  }
  return kChangePathOk;
}

}  // namespace qm::pcsync
