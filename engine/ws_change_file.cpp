#include "ws_change_file.h"

#include <cstdio>
#include <memory>
#include <new>

#include "win32/file.h"

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

void put_u32(std::string* bytes, std::uint32_t value) {
  const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                     static_cast<char>((value >> 16) & 0xFF),
                     static_cast<char>((value >> 24) & 0xFF)};
  bytes->append(b, sizeof b);
}

ws_change_header decode_header(const unsigned char* b) {
  ws_change_header header;
  header.version = b[0];
  header.store_type = b[1];
  header.sync_mode = b[2];
  header.incomplete = b[3];
  header.anchor = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                  static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  return header;
}

}  // namespace

ws_header_read ws_read_change_header(const std::string& path, ws_change_header* header) {
  file_ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) return ws_header_read::cannot_open;
  unsigned char bytes[WS_CHANGE_HEADER_SIZE];
  if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) {
    return ws_header_read::short_file;
  }
  *header = decode_header(bytes);
  return ws_header_read::ok;
}

ws_header_check ws_check_change_header(const std::string& path, std::uint32_t type_bit,
                                       bool ignore_incomplete, ws_change_header* header) {
  *header = ws_change_header{};
  switch (ws_read_change_header(path, header)) {
    case ws_header_read::cannot_open:
      return ws_header_check::cannot_open;
    case ws_header_read::short_file:
      return ws_header_check::no_valid_anchor;
    case ws_header_read::ok:
      break;
  }
  if (header->version != WS_CHANGE_FILE_VERSION || header->store_type != type_bit) {
    return ws_header_check::no_valid_anchor;
  }
  if (header->incomplete != 0 && !ignore_incomplete) return ws_header_check::no_valid_anchor;
  if (header->anchor == 0) return ws_header_check::no_valid_anchor;
  return ws_header_check::ok;
}

ws_mark_result ws_mark_change_file_incomplete(const std::string& path) {
  std::string bytes;
  try {
    if (!ws_read_change_file(path, &bytes)) return ws_mark_result::nothing_to_mark;
    if (bytes.size() < WS_CHANGE_HEADER_SIZE || bytes[0] != WS_CHANGE_FILE_VERSION) {
      return ws_mark_result::nothing_to_mark;
    }
    if (bytes[3] == 1) return ws_mark_result::marked;
    bytes[3] = 1;
  } catch (const std::bad_alloc&) {
    return ws_mark_result::failed;
  }
  return ws_store_change_file(path, bytes) ? ws_mark_result::marked : ws_mark_result::failed;
}

bool ws_read_change_file(const std::string& path, std::string* bytes) {
  file_ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  bytes->clear();
  char block[65536];
  for (;;) {
    const std::size_t count = std::fread(block, 1, sizeof block, file.get());
    bytes->append(block, count);
    if (count < sizeof block) break;
  }
  return std::ferror(file.get()) == 0;
}

void ws_begin_change_file(std::string* bytes, const ws_change_header& header) {
  bytes->clear();
  bytes->push_back(static_cast<char>(header.version));
  bytes->push_back(static_cast<char>(header.store_type));
  bytes->push_back(static_cast<char>(header.sync_mode));
  bytes->push_back(static_cast<char>(header.incomplete));
  put_u32(bytes, header.anchor);
  bytes->append(8, '\0');
}

void ws_append_change_entry(std::string* bytes, std::string_view luid, std::uint32_t stamp) {
  put_u32(bytes, static_cast<std::uint32_t>(luid.size()));
  bytes->append(luid);
  put_u32(bytes, stamp);
  bytes->push_back('\1');
}

void ws_finish_change_file(std::string* bytes) { bytes->append(WS_CHANGE_TERMINATOR_SIZE, '\0'); }

bool ws_store_change_file(const std::string& path, std::string_view bytes) {
  return qm::platform::WriteFileAtomically(path, bytes, WS_CHANGE_FILE_MODE);
}
