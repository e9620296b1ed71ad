#include "sync_log_path.h"

#include <cstdlib>

#include "registry_value.h"
#include "win32/file.h"

using namespace qm::pcsync;

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string documents_folder() {
  registry_key key;
  if (key.open(HKEY_CURRENT_USER, kShellFoldersKey, KEY_QUERY_VALUE)) {
    const std::optional<std::string> personal = read_string(key.get(), "Personal");
    if (personal && !personal->empty()) return *personal;
  }
  const std::string xdg_documents = qm::platform::DocumentsFolder();
  if (!xdg_documents.empty() && is_folder(xdg_documents)) return xdg_documents;
  const char* home = std::getenv("HOME");
  return home && *home ? home : ".";
}

}  // namespace

std::string sync_log_folder() {
  std::string folder = documents_folder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "Qumo_Sync";
  if (!is_folder(folder)) CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string sync_log_path() { return sync_log_folder() + "/sync.log"; }
