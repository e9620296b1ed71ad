// libFuzzer target: any bytes through the reader, the walker and the trace.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "syncml_parser.h"
#include "wbxml_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  wsync_dump_document(data, size, sink, false);

  // The walk the session makes, with a handler that reads every text.
  struct reading_handler : wsync_message_handler {
    std::size_t bytes = 0;
    void touch(const wsync_received& m, const wsync_text_ref& ref) {
      for (char c : m.text(ref)) bytes += static_cast<unsigned char>(c);
    }
    int header(const wsync_received& m, const wsync_header_record& r) override {
      touch(m, r.target), touch(m, r.source), touch(m, r.msg_id), touch(m, r.resp_uri);
      return 0;
    }
    int status(const wsync_received& m, const wsync_status_record& r) override {
      touch(m, r.cmd), touch(m, r.next_nonce), touch(m, r.chal_format), touch(m, r.source_ref);
      return 0;
    }
    int command(const wsync_received& m, const wsync_command_record& r) override {
      touch(m, r.data), touch(m, r.target), touch(m, r.source);
      return 0;
    }
    int sync(const wsync_received& m, const wsync_command_record& r,
             const wsync_item_command* items, std::size_t count) override {
      touch(m, r.target);
      for (std::size_t i = 0; i < count; ++i) {
        touch(m, items[i].data), touch(m, items[i].source), touch(m, items[i].target);
      }
      return 0;
    }
  } handler;
  wsync_parser parser;
  parser.set_trace(nullptr);
  parser.parse(data, size, handler);
  return 0;
}
