#include "install_state.h"

#include <sys/stat.h>

#include <cstdlib>

#include "registry_value.h"
#include "setup_texts.h"
#include "win32/registry.h"

namespace qm::setup {

using pcsync::read_dword;
using pcsync::read_string;
using pcsync::registry_key;

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "build YYYY-MM-DD" as the number YYYYMMDD; -1 for any other text.
long build_number(const std::string& text) {
  if (text.size() != 16) return -1;
  std::string digits = text.substr(6);  // "YYYY-MM-DD"
  digits.erase(7, 1);
  digits.erase(4, 1);
  for (const char c : digits)
    if (c < '0' || c > '9') return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

}  // namespace

std::optional<std::string> installed_path() {
  registry_key key;
  if (!key.open(HKEY_CURRENT_USER, pcsync::kOptionsKey, KEY_READ)) return std::nullopt;
  return read_string(key.get(), "Path");
}

bool is_installed() {
  registry_key key;
  if (!key.open(HKEY_CURRENT_USER, pcsync::kOptionsKey, KEY_READ)) return false;
  const std::optional<std::uint32_t> used = read_dword(key.get(), "Used");
  if (!used || *used == 0) return false;
  const std::optional<std::string> path = read_string(key.get(), "Path");
  return path && is_folder(*path);
}

long version_difference(const std::optional<std::string>& version) {
  if (!version) return -1;
  const long installed = build_number(*version);
  if (installed < 0) return -1;
  return installed - build_number(kBuildText);
}

long version_difference() {
  registry_key key;
  if (!key.open(HKEY_CURRENT_USER, pcsync::kOptionsKey, KEY_READ)) return -1;
  return version_difference(read_string(key.get(), "Version"));
}

std::string default_folder() {
  std::optional<std::string> root;
  registry_key key;
  if (key.open(HKEY_LOCAL_MACHINE, kWindowsKey, KEY_READ)) root = read_string(key.get(), "ProgramFilesDir");
  if (!root || root->empty()) root = qm::platform::ProgramFilesFolder();
  while (root->size() > 1 && root->back() == '/') root->pop_back();
  return *root == "/" ? std::string("/") + kDefaultFolderName : *root + "/" + kDefaultFolderName;
}

std::optional<std::string> favorites_folder() {
  registry_key key;
  if (!key.open(HKEY_CURRENT_USER, kShellFoldersKey, KEY_READ)) return std::nullopt;
  std::optional<std::string> folder = read_string(key.get(), "Favorites");
  if (!folder || !is_folder(*folder)) return std::nullopt;
  return folder;
}

}  // namespace qm::setup
