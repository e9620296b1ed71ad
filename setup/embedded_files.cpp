#include "embedded_files.h"

#include "file_writing.h"

namespace qm::setup {

bool write_resource(int id, const std::string& path, bool executable) {
  if (id == 0 || path.empty()) return false;
  const std::optional<std::string_view> bytes = find_resource(id);
  if (!bytes || bytes->empty()) return false;
  return write_file_replacing(path, *bytes, executable);
}

}  // namespace qm::setup
