// Where the registry file lives and the user folders it is seeded with,
// following the XDG base-directory and user-directory conventions.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "registry_store.h"
#include "win32/registry.h"

namespace qm::platform {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return WithoutTrailingSlashes(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return WithoutTrailingSlashes(found->pw_dir);
  return "/";
}

// An XDG base directory: the variable when it holds an absolute path (the
// convention ignores relative ones), else the home-relative default.
std::string BaseDirectory(const char* variable, const char* homeRelativeDefault) {
  std::string value = Env(variable);
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlashes(value);
  return HomeFolder() + "/" + homeRelativeDefault;
}

// One value of user-dirs.dirs: "$HOME/Some Folder" or "/absolute/path", in
// double quotes, with backslash escapes. Anything else is not used.
std::string ParseUserDir(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '"') return {};
  std::string value;
  size_t i = 1;
  for (; i < quoted.size() && quoted[i] != '"'; ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value += quoted[i];
  }
  if (i >= quoted.size()) return {};
  if (value.rfind("$HOME", 0) == 0) {
    std::string rest = value.substr(5);
    if (!rest.empty() && rest.front() != '/') return {};
    return WithoutTrailingSlashes(HomeFolder() + rest);
  }
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlashes(value);
  return {};
}

std::string DocumentsFromUserDirs() {
  std::ifstream file(BaseDirectory("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string line;
  std::string found;
  while (std::getline(file, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    static const std::string kKey = "XDG_DOCUMENTS_DIR=";
    if (line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(start + kKey.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    found = ParseUserDir(value);  // the last assignment wins, as in a shell
  }
  return found;
}

}  // namespace

std::string DocumentsFolder() {
  std::string fromEnvironment = Env("XDG_DOCUMENTS_DIR");
  if (!fromEnvironment.empty()) return WithoutTrailingSlashes(fromEnvironment);
  std::string fromUserDirs = DocumentsFromUserDirs();
  if (!fromUserDirs.empty()) return fromUserDirs;
  return HomeFolder() + "/Documents";
}

std::string FavoritesFolder() { return BaseDirectory("XDG_DATA_HOME", ".local/share") + "/Favorites"; }

std::string ProgramFilesFolder() { return BaseDirectory("XDG_DATA_HOME", ".local/share"); }

namespace registry {

std::string DefaultRegistryPath() {
  std::string explicitPath = Env("QM_REGISTRY");
  if (!explicitPath.empty()) return explicitPath;
  return BaseDirectory("XDG_CONFIG_HOME", ".config") + "/qm_sync/registry.db";
}

}  // namespace registry
}  // namespace qm::platform
