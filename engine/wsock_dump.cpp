#include "wsock_dump.h"

#include "wsync_debug.h"

wsock_dump_file::~wsock_dump_file() { close(); }

bool wsock_dump_file::open(const char* path) {
  close();
  file_ = wsync_open_private_dump(path);
  return file_ != nullptr;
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
