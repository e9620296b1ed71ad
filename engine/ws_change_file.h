#pragma once

// The change file of one store: what the server already holds of the store
// and in which state, the anchor of the run that wrote it and whether that
// run ended cleanly.
//
// Layout (little-endian, no padding):
//   0  1  version (2)
//   1  1  store type (low byte of the type bit)
//   2  1  sync mode the run ended with (low byte)
//   3  1  incomplete: 1 when the run that wrote the file did not end cleanly
//   4  4  anchor: the next anchor of that run
//   8  8  zero
//  16     entries: LUID length n (4, never 0), n LUID bytes, stamp (4),
//         verified flag (1)
//  end 8  zero bytes; a length of 0 where an entry would begin ends the list

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint8_t WS_CHANGE_FILE_VERSION = 2;
constexpr std::uint32_t WS_CHANGE_HEADER_SIZE = 16;
constexpr std::uint32_t WS_CHANGE_TERMINATOR_SIZE = 8;
// The file holds the LUIDs of the user's items: readable by its owner only.
constexpr unsigned int WS_CHANGE_FILE_MODE = 0600;

struct ws_change_header {
  std::uint8_t version = 0;
  std::uint8_t store_type = 0;
  std::uint8_t sync_mode = 0;
  std::uint8_t incomplete = 0;
  std::uint32_t anchor = 0;
};

enum class ws_header_read : std::uint8_t {
  ok,
  cannot_open,  // the file cannot be opened for reading
  short_file,   // fewer than 16 bytes
};

// Reads the first 16 bytes of the file.
ws_header_read ws_read_change_header(const std::string& path, ws_change_header* header);

enum class ws_header_check : std::uint8_t {
  ok,               // the anchor is the last anchor of the store
  cannot_open,      // no file
  no_valid_anchor,  // short or foreign file, incomplete run, or anchor 0
};

// The check at the start of a run: the header must be of version 2 and of
// this store's type, the run that wrote it must have ended cleanly (unless
// `ignore_incomplete`), and its anchor must not be 0. `header` receives what
// was read (zero when nothing was).
ws_header_check ws_check_change_header(const std::string& path, std::uint32_t type_bit,
                                       bool ignore_incomplete, ws_change_header* header);

enum class ws_mark_result : std::uint8_t {
  marked,           // the file now carries the mark (or carried it already)
  nothing_to_mark,  // no file, or not a change file of this format
  failed,           // a change file of this format that cannot be rewritten
};

// Sets the incomplete byte of an existing change file of this format (at
// least 16 bytes, version 2), so that a run that never reaches its end
// leaves a file that asks for a slow sync. The file is rewritten as a whole
// the way the run's end writes it, so a folder that refuses the mark would
// refuse the new file too.
ws_mark_result ws_mark_change_file_incomplete(const std::string& path);

// Walks the entries of a whole file's bytes. Calls `entry(luid, stamp)` for
// each entry in file order. Result: ok when the list ended with a zero
// length; read_error when the bytes ended early or a length runs past the
// end of the bytes (the entries before it were reported).
enum class ws_entries_read : std::uint8_t { ok, cannot_open, read_error };

template <typename Entry>
ws_entries_read ws_walk_change_entries(std::string_view bytes, Entry&& entry);

// Reads the whole file into `bytes`.
bool ws_read_change_file(const std::string& path, std::string* bytes);

// Builds a file's bytes: header, entries appended with
// ws_append_change_entry, then ws_finish_change_file.
void ws_begin_change_file(std::string* bytes, const ws_change_header& header);
void ws_append_change_entry(std::string* bytes, std::string_view luid, std::uint32_t stamp);
void ws_finish_change_file(std::string* bytes);

// Replaces the file with `bytes` so that an interruption leaves either the
// old file whole or the new one whole.
bool ws_store_change_file(const std::string& path, std::string_view bytes);

// --- implementation of the template ---

namespace ws_change_file_detail {
inline std::uint32_t read_u32(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
}  // namespace ws_change_file_detail

template <typename Entry>
ws_entries_read ws_walk_change_entries(std::string_view bytes, Entry&& entry) {
  using ws_change_file_detail::read_u32;
  if (bytes.size() < WS_CHANGE_HEADER_SIZE) return ws_entries_read::read_error;
  std::size_t position = WS_CHANGE_HEADER_SIZE;
  const std::size_t end = bytes.size();
  for (;;) {
    if (end - position < 4) return ws_entries_read::read_error;
    const std::uint32_t length = read_u32(bytes.data() + position);
    position += 4;
    if (length == 0) return ws_entries_read::ok;
    // The LUID, the stamp and the flag must all be there.
    if (length > end - position || end - position - length < 5) {
      return ws_entries_read::read_error;
    }
    const std::string_view luid = bytes.substr(position, length);
    position += length;
    const std::uint32_t stamp = read_u32(bytes.data() + position);
    position += 5;
    entry(luid, stamp);
  }
}
