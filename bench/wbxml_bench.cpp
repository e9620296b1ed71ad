// Encoding and decoding one full message of Add commands, the common shape
// of a slow sync's upload: about 8 KB of vCards in one Sync.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "syncml_builder.h"
#include "syncml_parser.h"

namespace {

const std::string kCard =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jonathan;;;\r\nFN:Jonathan Doe\r\n"
    "TEL;CELL:+86 138 0000 0000\r\nTEL;WORK;VOICE:+86 10 6000 0000\r\n"
    "EMAIL;INTERNET:jonathan.doe@example.com\r\nORG:Example Ltd.\r\n"
    "TITLE:Engineer\r\nEND:VCARD\r\n";

// Local ids of the items, made once.
const std::vector<std::string>& luids() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> made;
    for (int i = 0; i < 200; ++i) made.push_back(std::to_string(1000 + i));
    return made;
  }();
  return ids;
}

// Writes one message the way the session does: Adds until the message is
// full (the last one may be the first chunk of a cut item). Returns the
// number of Adds.
int encode_message(wsync_builder& b) {
  b.output.clear();
  b.next_cmd_id = 1;
  b.next_msg_id = 1;
  wsync_write_document_start(b);
  wsync_write_syncml_start(b);
  wsync_write_sync_hdr(b, "13800000000", nullptr);
  wsync_write_body_start(b);
  wsync_write_status(
      b, {WSYNC_CMD_SYNCHDR, {}, "IMEI:35000000000000", "http://localhost:8080/sync", 200});
  wsync_write_sync_start(b, "cont", "contacts");
  int items = 0;
  for (const std::string& luid : luids()) {
    const wsync_item_out item{WSYNC_CMD_ADD,
                              "text/x-vcard",
                              luid,
                              reinterpret_cast<const unsigned char*>(kCard.data()),
                              static_cast<std::uint32_t>(kCard.size()),
                              0};
    wsync_item_plan plan;
    wsync_write_item_command(b, item, false, &plan);
    if (plan.fit == wsync_item_fit::full) break;
    ++items;
    if (plan.fit == wsync_item_fit::chunk) break;
  }
  wsync_write_end(b);
  wsync_write_final(b);
  wsync_write_message_end(b);
  return items;
}

wsync_builder make_builder() {
  wsync_builder b;
  b.output.create(WSYNC_MESSAGE_INITIAL_CAPACITY);
  b.server_url = "http://localhost:8080/sync";
  b.device_id = "IMEI:35000000000000";
  b.server_msg_id = "1";
  return b;
}

void BM_EncodeAddMessage(benchmark::State& state) {
  wsync_builder b = make_builder();
  int items = 0;
  for (auto _ : state) {
    items = encode_message(b);
    benchmark::DoNotOptimize(b.output.data);
    benchmark::ClobberMemory();
  }
  state.counters["items"] = items;
  state.counters["bytes"] = b.output.length;
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() * b.output.length);
}
BENCHMARK(BM_EncodeAddMessage);

class counting_handler : public wsync_message_handler {
 public:
  int sync(const wsync_received& message, const wsync_command_record&,
           const wsync_item_command* list, std::size_t count) override {
    items += count;
    for (std::size_t i = 0; i < count; ++i) bytes += message.text(list[i].data).size();
    return 0;
  }
  std::size_t items = 0;
  std::size_t bytes = 0;
};

void BM_DecodeAddMessage(benchmark::State& state) {
  wsync_builder b = make_builder();
  const int items = encode_message(b);
  wsync_parser parser;
  parser.set_trace(nullptr);
  for (auto _ : state) {
    counting_handler handler;
    const int result = parser.parse(b.output.data, b.output.length, handler);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(handler.bytes);
    if (result != 0 || handler.items != static_cast<std::size_t>(items)) {
      state.SkipWithError("message did not decode");
      break;
    }
  }
  state.counters["items"] = items;
  state.counters["bytes"] = b.output.length;
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() * b.output.length);
}
BENCHMARK(BM_DecodeAddMessage);

}  // namespace

BENCHMARK_MAIN();
