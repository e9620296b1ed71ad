#include "wsync_debug.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "wbxml_writer.h"

bool wsync_debug_enabled() {
  const char* value = std::getenv("QM_SYNC_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

wsync_debug_file::~wsync_debug_file() { close(); }

bool wsync_debug_file::open(const char* path) {
  close();
  if (!wsync_debug_enabled() || path == nullptr) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  // Owner-only before the first byte is written; a file that cannot be
  // restricted is not used.
  std::error_code error;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, error);
  if (error) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  return true;
}

void wsync_debug_file::append(const unsigned char* data, std::uint32_t length) {
  if (file_ == nullptr) return;
  unsigned char prefix[6] = {};
  wbxml_encode_mb_u_int32(length, prefix);
  std::fwrite(prefix, 1, sizeof prefix, file_);
  if (length != 0 && data != nullptr) std::fwrite(data, 1, length, file_);
  std::fflush(file_);
}

void wsync_debug_file::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}
