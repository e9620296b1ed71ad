#pragma once

// Diagnostics that carry credentials and the user's items: the protocol
// trace on standard output and the dump file "debug.wbxml". Both are off
// unless the environment variable QM_SYNC_DEBUG is "1".

#include <cstdint>
#include <cstdio>

bool wsync_debug_enabled();

// Opens a dump file for writing when debugging is on: created owner-only
// (an existing file is restricted before it is truncated), never through a
// link. Null when debugging is off or the file cannot be opened.
std::FILE* wsync_open_private_dump(const char* path);

// The dump of every message sent and received: each record is the length as
// a WBXML multi-byte integer padded with zero bytes to 6, then the bytes.
// Opening does nothing unless debugging is on; the file is readable and
// writable by its owner only. Failures are ignored.
class wsync_debug_file {
 public:
  static constexpr const char* kDefaultName = "debug.wbxml";

  wsync_debug_file() = default;
  ~wsync_debug_file();
  wsync_debug_file(const wsync_debug_file&) = delete;
  wsync_debug_file& operator=(const wsync_debug_file&) = delete;

  // Truncates or creates the file; true when it is open.
  bool open(const char* path = kDefaultName);
  void append(const unsigned char* data, std::uint32_t length);
  void close();
  bool is_open() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};
