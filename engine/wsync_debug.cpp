#include "wsync_debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "wbxml_writer.h"

bool wsync_debug_enabled() {
  const char* value = std::getenv("QM_SYNC_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::FILE* wsync_open_private_dump(const char* path) {
  if (!wsync_debug_enabled() || path == nullptr) return nullptr;
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return nullptr;
  if (::fchmod(descriptor, 0600) != 0 || ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (file == nullptr) ::close(descriptor);
  return file;
}

wsync_debug_file::~wsync_debug_file() { close(); }

bool wsync_debug_file::open(const char* path) {
  close();
  file_ = wsync_open_private_dump(path);
  return file_ != nullptr;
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
