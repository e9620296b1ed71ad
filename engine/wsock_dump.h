#pragma once

// The dump of every socket transfer of a run, "socketdebug.wsml": each
// successful send and each received block of n > 0 bytes is one record, n
// as a 4-byte little-endian number followed by the n bytes. It carries
// credentials and items, so it is written only when QM_SYNC_DEBUG is "1",
// and then readable and writable by its owner only.

#include <cstdint>
#include <cstdio>

class wsock_dump_file {
 public:
  static constexpr const char* kDefaultName = "socketdebug.wsml";

  wsock_dump_file() = default;
  ~wsock_dump_file();
  wsock_dump_file(const wsock_dump_file&) = delete;
  wsock_dump_file& operator=(const wsock_dump_file&) = delete;

  // Truncates or creates the file when debugging is on; true when it is
  // open. Failures are ignored by the callers.
  bool open(const char* path = kDefaultName);
  void append(const unsigned char* data, std::uint32_t length);
  void close();
  bool is_open() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};
