// The mail profile at the size of a large address book: adding contacts
// with Add and Save, and enumerating them with GetFirst/GetNext reading
// every property. Run with two sizes to see that the cost per item stays
// flat (nothing quadratic):
//   build/bin/qm_bench_mailclient --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "com/com.h"
#include "mailclient/mailclient.h"

namespace {

// A private profile file per benchmark, removed afterwards.
class ScratchProfile {
 public:
  ScratchProfile() {
    char pattern[] = "/tmp/qm_mailclient_bench.XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("QM_MAILSTORE", (folder_ + "/profile.db").c_str(), 1);
    qm::mailclient::CloseProfile();
  }
  ~ScratchProfile() {
    qm::mailclient::CloseProfile();
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
};

#define FILL_TEXT(type, Name) FILL_TEXT_##type(Name)
#define FILL_TEXT_TEXT(Name) contact->Put##Name(CComBSTR(text));
#define FILL_TEXT_DATE(Name) contact->Put##Name(29221.0 + i);
#define FILL_TEXT_LONG(Name)
#define FILL_TEXT_BOOL(Name)

void AddContacts(_Application* app, int count) {
  CComPtr<_Items> items = app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderContacts)->GetItems();
  for (int i = 0; i < count; ++i) {
    CComQIPtr<_ContactItem> contact(items->Add(olContactItem));
    const std::string number = std::to_string(i);
    std::u16string text = u"李明 Li Ming ";
    text.append(number.begin(), number.end());
    QM_CONTACT_PROPERTIES(FILL_TEXT)
    contact->Save();
  }
}

void BM_AddAndSaveContacts(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      ScratchProfile profile;
      CComPtr<_Application> app = qm::mailclient::CreateApplication();
      state.ResumeTiming();
      AddContacts(app, count);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddAndSaveContacts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

#define READ_PROPERTY(type, Name) benchmark::DoNotOptimize(contact->Get##Name());

void BM_EnumerateContactsReadingEveryProperty(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ScratchProfile profile;
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  AddContacts(app, count);
  CComPtr<MAPIFolder> folder = app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderContacts);
  for (auto _ : state) {
    CComPtr<_Items> items = folder->GetItems();
    int seen = 0;
    for (CComPtr<IDispatch> raw = items->GetFirst(); raw; raw = items->GetNext()) {
      CComQIPtr<_ContactItem> contact(raw);
      QM_CONTACT_PROPERTIES(READ_PROPERTY)
      benchmark::DoNotOptimize(contact->GetEntryID());
      benchmark::DoNotOptimize(contact->GetLastModificationTime());
      ++seen;
    }
    if (seen != count) state.SkipWithError("enumeration missed items");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnumerateContactsReadingEveryProperty)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Walking by position: the ids are taken once, so this stays linear too.
void BM_ItemByPosition(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ScratchProfile profile;
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  AddContacts(app, count);
  CComPtr<_Items> items = app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderContacts)->GetItems();
  for (auto _ : state) {
    for (LONG i = 1; i <= count; ++i) benchmark::DoNotOptimize(items->Item(i));
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ItemByPosition)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Looking every item up by its EntryID, as the stores do for a replace or a
// delete: an indexed lookup, so the cost per item does not grow with the
// folder.
void BM_GetItemFromID(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ScratchProfile profile;
  CComPtr<_Application> app = qm::mailclient::CreateApplication();
  AddContacts(app, count);
  CComPtr<_NameSpace> ns = app->GetNamespace(u"MAPI");
  std::vector<CComBSTR> ids;
  CComPtr<_Items> items = ns->GetDefaultFolder(olFolderContacts)->GetItems();
  for (CComPtr<IDispatch> raw = items->GetFirst(); raw; raw = items->GetNext())
    ids.push_back(CComQIPtr<_ContactItem>(raw)->GetEntryID());
  for (auto _ : state) {
    for (const CComBSTR& id : ids) benchmark::DoNotOptimize(ns->GetItemFromID(id));
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetItemFromID)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
