// The contacts store on a mail profile: a whole enumeration with next_item
// (every contact loaded and written as text) and server Adds through
// add_item (parsed, stored and saved), over 1,000 and 10,000 contacts, so
// the time per item shows whether anything grows with the profile.
//
//   build/bin/qm_bench_stores --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "item_generator.h"
#include "mailclient/mailclient.h"
#include "pc_sync_contact.h"

namespace {

std::filesystem::path fresh_profile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qm_bench_stores_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  setenv("QM_MAILSTORE", file.c_str(), 1);
  qm::mailclient::CloseProfile();
  return file;
}

std::vector<std::string> contacts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(qm::mailstore::generated_item(item_kind::contact, i));
  return texts;
}

void add_all(pc_sync_contact& store, const std::vector<std::string>& texts, benchmark::State* state) {
  for (const std::string& text : texts) {
    ws_db_item item;
    item.data = text.data();
    item.data_length = static_cast<std::uint32_t>(text.size());
    if (store.add_item(&item) != WS_DB_OK && state != nullptr) state->SkipWithError("add_item failed");
  }
}

void BM_NextItemContacts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  fresh_profile("next_" + std::to_string(count) + ".db");
  CComPtr<_Application> application = qm::mailclient::CreateApplication();
  pc_sync_contact store(application);
  add_all(store, contacts(count), &state);
  for (auto _ : state) {
    ws_db_item item;
    int delivered = 0;
    for (int r = store.next_item(&item, true); r == WS_DB_OK; r = store.next_item(&item, false)) {
      benchmark::DoNotOptimize(item.data);
      ++delivered;
      item = ws_db_item{};
    }
    if (delivered != count) state.SkipWithError("not every contact was delivered");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  qm::mailclient::CloseProfile();
}
BENCHMARK(BM_NextItemContacts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddItemContacts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> texts = contacts(count);
  for (auto _ : state) {
    state.PauseTiming();
    fresh_profile("add_" + std::to_string(count) + ".db");
    {
      CComPtr<_Application> application = qm::mailclient::CreateApplication();
      pc_sync_contact store(application);
      state.ResumeTiming();
      add_all(store, texts, &state);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  qm::mailclient::CloseProfile();
}
BENCHMARK(BM_AddItemContacts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
