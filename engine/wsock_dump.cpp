#include "wsock_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wsync_debug.h"

wsock_dump_file::~wsock_dump_file() { close(); }

bool wsock_dump_file::open(const char* path) {
  close();
  if (!wsync_debug_enabled() || path == nullptr) return false;
  // Created owner-only; an existing file is restricted before it is
  // truncated and written.
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) return false;
  if (::fchmod(descriptor, 0600) != 0 || ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return false;
  }
  file_ = ::fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    ::close(descriptor);
    return false;
  }
  return true;
}

void wsock_dump_file::append(const unsigned char* data, std::uint32_t length) {
  if (file_ == nullptr || data == nullptr || length == 0) return;
  const unsigned char prefix[4] = {
      static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  std::fwrite(prefix, 1, sizeof prefix, file_);
  std::fwrite(data, 1, length, file_);
  std::fflush(file_);
}

void wsock_dump_file::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}
