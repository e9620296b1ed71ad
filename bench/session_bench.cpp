// Whole runs of the sync session against a server written with the wire
// layer's writers, in memory: a slow sync that sends every contact, a
// two-way run in which nothing changed, and a refresh that receives every
// contact from the server. Each iteration is one run from begin() to end(),
// change file included.
//
//   build/bin/qm_bench_session --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "syncml_builder.h"
#include "syncml_parser.h"
#include "ws_db_adapter.h"
#include "wsync_handle.h"

namespace {

constexpr char kServerUrl[] = "http://127.0.0.1/sync";
constexpr char kDeviceId[] = "IMEI:350000000000001";

std::string card(std::size_t n) {
  std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Person;" + std::to_string(n) +
                     "\r\nTEL;CELL:+86 138 0000 " + std::to_string(10000 + n % 90000) +
                     "\r\nEMAIL;INTERNET:person" + std::to_string(n) +
                     "@example.com\r\nORG:Example Ltd.\r\nTITLE:Engineer\r\n"
                     "NOTE:A contact of the benchmark with a short note.\r\nEND:VCARD\r\n";
  return text;
}

// LUIDs as long as the mail client's entry ids.
std::string luid(std::size_t n) {
  std::string text = std::to_string(n);
  return "00000000A1B2C3D4E5F60718293A4B5C6D7E8F90" + std::string(24 - text.size(), '0') + text;
}

class bench_store final : public ws_db_adapter {
 public:
  std::vector<std::string> luids;
  std::vector<std::string> cards;

  int next_item(ws_db_item* item, bool first) override {
    if (first) position_ = 0;
    if (position_ >= luids.size()) return WS_DB_NO_MORE_ITEMS;
    const std::string& id = luids[position_];
    const std::string& data = cards[position_];
    item->luid = id.data();
    item->luid_length = static_cast<std::uint32_t>(id.size());
    item->data = data.data();
    item->data_length = static_cast<std::uint32_t>(data.size());
    item->stamp = static_cast<std::uint32_t>(position_ + 1);
    ++position_;
    return WS_DB_OK;
  }
  int add_item(ws_db_item* item) override {
    new_luid_ = luid(added_++);
    item->luid = new_luid_.data();
    item->luid_length = static_cast<std::uint32_t>(new_luid_.size());
    item->stamp = 1;
    item->status = 201;
    return WS_DB_OK;
  }

 private:
  std::size_t position_ = 0;
  std::size_t added_ = 0;
  std::string new_luid_;
};

// What the server needs of a client message.
class client_reader final : public wsync_message_handler {
 public:
  struct answered {
    wsync_command_kind kind;
    std::string cmd_id;
    std::string luid;
    bool more;
  };
  std::vector<answered> items;
  bool final_seen = false;

  int sync(const wsync_received& m, const wsync_command_record&, const wsync_item_command* list,
           std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      items.push_back({list[i].kind, std::string(m.text(list[i].cmd_id)),
                       std::string(m.text(list[i].source)), list[i].more_data});
    }
    return 0;
  }
  int final_flag(const wsync_received&) override {
    final_seen = true;
    return 0;
  }
};

// The server: writes its messages with the wire layer's writers.
class bench_server {
 public:
  explicit bench_server(std::vector<std::string> changes = {}) : changes_(std::move(changes)) {
    out_.server_url = kDeviceId;
    out_.device_id = kServerUrl;
    out_.output.create(16384);
  }

  // The answer to the first package: credentials and the store accepted.
  const wsync_buffer& welcome(std::uint32_t mode) {
    start();
    wsync_write_status(out_, {WSYNC_CMD_ALERT, "1", "cont", "contacts", 200});
    wsync_write_store_alert(out_, mode, "contacts", "cont", 0, 1);
    return finish(true);
  }

  // The answer to a client message: statuses for its items; after the
  // client's Final, the server's own changes in messages of at most 8 KB.
  const wsync_buffer& answer(const unsigned char* data, std::size_t size) {
    client_reader reader;
    parser_.parse(data, size, reader);
    start();
    for (const client_reader::answered& item : reader.items) {
      const std::uint32_t code = item.more ? 213 : item.kind == WSYNC_CMD_ADD ? 201 : 200;
      wsync_write_item_status(out_, {item.kind, item.cmd_id, {}, item.luid, code});
    }
    if (!reader.final_seen && !client_final_) return finish(false);
    client_final_ = true;
    if (next_change_ > changes_.size()) return finish(true);  // the Maps were answered
    wsync_write_sync_start(out_, "contacts", "cont");
    while (next_change_ < changes_.size()) {
      const std::string id = "s" + std::to_string(next_change_);
      const std::string& data = changes_[next_change_];
      wsync_item_out out{WSYNC_CMD_ADD,
                         "text/x-vcard",
                         id,
                         reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<std::uint32_t>(data.size()),
                         0};
      if (wsync_plan_item_command(out_, out, false).fit != wsync_item_fit::whole) break;
      wsync_write_item_command(out_, out, false, nullptr);
      ++next_change_;
    }
    wsync_write_end(out_);
    const bool last = next_change_ == changes_.size();
    if (last) ++next_change_;
    return finish(last);
  }

 private:
  void start() {
    out_.output.clear();
    wsync_write_document_start(out_);
    wsync_write_syncml_start(out_);
    wsync_write_sync_hdr(out_, "server", nullptr);
    wsync_write_body_start(out_);
    wsync_write_status(out_, {WSYNC_CMD_SYNCHDR, {}, kServerUrl, kDeviceId, 200});
  }
  const wsync_buffer& finish(bool final) {
    if (final) wsync_write_final(out_);
    wsync_write_message_end(out_);
    return out_.output;
  }

  wsync_builder out_;
  wsync_parser parser_;
  std::vector<std::string> changes_;
  std::size_t next_change_ = 0;
  bool client_final_ = false;
};

struct run_result {
  std::size_t messages = 0;
  std::size_t bytes = 0;
  std::uint32_t error = 0;
};

run_result run_once(bench_store& store, const std::string& path, std::uint32_t mode,
                    bench_server& server) {
  wsync_handle handle;
  wsync_account account;
  account.user = "13800000000";
  account.password = "secret";
  account.server_url = kServerUrl;
  account.device_id = kDeviceId;
  wsync_db_config config;
  config.sync_mode = mode;
  config.type_bit = 1;
  config.remote_name = "cont";
  config.change_file_path = path.c_str();
  config.adapter = &store;
  run_result result;
  if (!handle.configure(&account, &config)) {
    result.error = handle.last_error();
    return result;
  }
  const wsync_buffer* message = handle.begin();
  const wsync_buffer* reply = &server.welcome(handle.database(0)->sync_mode);
  while (message != nullptr) {
    ++result.messages;
    result.bytes += message->length;
    message = handle.respond(reply->data, reply->length);
    if (message != nullptr) reply = &server.answer(message->data, message->length);
  }
  result.error = handle.last_error();
  handle.end();
  return result;
}

std::string scratch_file(const char* name) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qm_bench_session_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

void fill(bench_store& store, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    store.luids.push_back(luid(i));
    store.cards.push_back(card(i));
  }
}

void report(benchmark::State& state, const run_result& last, std::size_t items) {
  if (last.error != 0) state.SkipWithError("the run ended with an error");
  state.counters["messages"] = static_cast<double>(last.messages);
  state.counters["client_KB"] = static_cast<double>(last.bytes) / 1024.0;
  state.counters["items/s"] = benchmark::Counter(static_cast<double>(items) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

// Every contact goes to the server (first run of an account).
void BM_SlowSyncSend(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::string path = scratch_file("dbconf_slow.tws");
  run_result last;
  for (auto _ : state) {
    state.PauseTiming();
    bench_store store;
    fill(store, count);
    std::filesystem::remove(path);
    bench_server server;
    state.ResumeTiming();
    last = run_once(store, path, 200, server);
  }
  report(state, last, count);
}

// A later run in which nothing changed: every item is held against the
// change file and nothing is sent.
void BM_TwoWayUnchanged(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::string path = scratch_file("dbconf_unchanged.tws");
  bench_store store;
  fill(store, count);
  {
    std::filesystem::remove(path);
    bench_server server;
    if (run_once(store, path, 200, server).error != 0) state.SkipWithError("slow sync failed");
  }
  run_result last;
  for (auto _ : state) {
    bench_server server;
    last = run_once(store, path, 200, server);
  }
  report(state, last, count);
}

// Every contact comes from the server (a restore to an empty store).
void BM_RefreshFromServer(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::string path = scratch_file("dbconf_refresh.tws");
  std::vector<std::string> cards;
  for (std::size_t i = 0; i < count; ++i) cards.push_back(card(i));
  run_result last;
  for (auto _ : state) {
    state.PauseTiming();
    bench_store store;
    bench_server server(cards);
    std::filesystem::remove(path);
    state.ResumeTiming();
    last = run_once(store, path, 205, server);
  }
  report(state, last, count);
}

BENCHMARK(BM_SlowSyncSend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWayUnchanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFromServer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
