#include "platform/sqlite_support.h"

#include <sys/stat.h>

#include <cerrno>

namespace qm::platform {

bool CreateParentFolders(const std::string& path) {
  size_t slash = path.find('/', 1);
  while (slash != std::string::npos) {
    const std::string folder = path.substr(0, slash);
    if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    slash = path.find('/', slash + 1);
  }
  return true;
}

}  // namespace qm::platform
