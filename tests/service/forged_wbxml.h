#pragma once

// WBXML messages written token by token, for the forms our own encoder never
// writes: a string table, and references into it from element contents.

#include <string>
#include <string_view>

#include "syncml_tags.h"

namespace qm::service::test {

class ForgedWbxml {
 public:
  // A SyncML 1.1 document whose string table holds `table` (a terminating
  // zero is added).
  explicit ForgedWbxml(std::string_view table) {
    bytes_ = std::string("\x02\x9f\x53\x6a", 4);
    mb_u_int32(table.size() + 1);
    bytes_.append(table);
    bytes_ += '\0';
  }
  ForgedWbxml& open(Tag tag) {
    bytes_ += static_cast<char>(tag.token | 0x40);
    return *this;
  }
  ForgedWbxml& empty(Tag tag) {
    bytes_ += static_cast<char>(tag.token);
    return *this;
  }
  ForgedWbxml& end() {
    bytes_ += '\x01';
    return *this;
  }
  ForgedWbxml& inline_text(std::string_view text) {
    bytes_ += '\x03';
    bytes_.append(text);
    bytes_ += '\0';
    return *this;
  }
  ForgedWbxml& element(Tag tag, std::string_view text) { return open(tag).inline_text(text).end(); }
  // Content taken from the string table at `offset`, `times` times over.
  ForgedWbxml& table_text(uint32_t offset, size_t times = 1) {
    for (size_t i = 0; i < times; ++i) {
      bytes_ += '\x83';
      mb_u_int32(offset);
    }
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void mb_u_int32(size_t value) {
    std::string out(1, static_cast<char>(value & 0x7f));
    for (value >>= 7; value != 0; value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7f)));
    bytes_ += out;
  }

  std::string bytes_;
};

// A header whose Target LocURI is the table's first string repeated `times`
// times, from device `device`; the body holds Final only.
inline std::string amplified_header_message(std::string_view table, size_t times, std::string_view device) {
  ForgedWbxml w(table);
  w.open(tags::kSyncML).open(tags::kSyncHdr);
  w.element(tags::kVerDTD, "1.1").element(tags::kVerProto, "SyncML/1.1");
  w.element(tags::kSessionID, "1").element(tags::kMsgID, "1");
  w.open(tags::kTarget).open(tags::kLocURI).table_text(0, times).end().end();
  w.open(tags::kSource).element(tags::kLocURI, device).end();
  w.end();
  w.open(tags::kSyncBody).empty(tags::kFinal).end();
  w.end();
  return w.bytes();
}

}  // namespace qm::service::test
