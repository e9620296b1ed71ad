// A host without Qt of its own: the library makes the application, and
// its windows take their texts on the thread that called it.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "language_library.h"
#include "qm_ui_navigation.h"
#include "temp_dir.h"
#include "win32/module.h"

namespace {

// One call to the text lookup: the thread that made it and the row it asked for, so the test can
// check both which texts were fetched and where from.
struct StringRequest {
  std::thread::id thread;
  int row;
};

// Guards requests, which RecordingGetString may append to from whatever thread the library calls
// it on.
std::mutex requests_mutex;
std::vector<StringRequest> requests;

// Installed as the navigation block's get_string. It logs the call under the lock, releases the
// lock, then answers from the real language table through LoadGetString, so the windows still get
// their texts.
const char* RecordingGetString(int language, int row) {
  {
    std::lock_guard lock(requests_mutex);
    requests.push_back({std::this_thread::get_id(), row});
  }
  return qm::test::LoadGetString()(language, row);
}

// Collects the distinct rows asked for from index first onward. If any came from a thread other
// than the caller's, it writes that thread's id into other_thread and otherwise leaves it alone,
// so a default id afterwards means every call was on this thread.
std::set<int> RowsAskedSince(std::size_t first, std::thread::id* other_thread) {
  std::lock_guard lock(requests_mutex);
  std::set<int> rows;
  for (std::size_t i = first; i < requests.size(); ++i) {
    rows.insert(requests[i].row);
    if (requests[i].thread != std::this_thread::get_id()) *other_thread = requests[i].thread;
  }
  return rows;
}

// Taken as a mark before an action, so RowsAskedSince sees only the requests that action caused.
std::size_t RequestCount() {
  std::lock_guard lock(requests_mutex);
  return requests.size();
}

// Walks every loaded shared object and reports whether one whose path contains libQt6Widgets is
// present; the callback returns 0 so the walk never stops early.
bool QtLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::string(info->dlpi_name).find("libQt6Widgets") != std::string::npos)
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// Looks up an export and fails the test without aborting when it is missing. The null it returns
// is caught by the ASSERT over the whole set.
template <typename F>
F Bind(HMODULE module, const char* name) {
  auto function = reinterpret_cast<F>(GetProcAddress(module, name));
  EXPECT_NE(function, nullptr) << name;
  return function;
}

TEST(PlainHostTest, TheLibraryBringsItsOwnApplication) {
  // Must hold before loading, or the test could not show that the library brought Qt in itself.
  ASSERT_FALSE(QtLoaded()) << "this program has no Qt of its own";
  HMODULE library = LoadLibraryA((qm::test::BinDir() / "qm_sync_form.so").c_str());
  ASSERT_NE(library, nullptr);
  auto set_navigation = Bind<SetNavigationFunction>(library, kSetNavigationExport);
  auto set_qumo_window = Bind<SetQumoWindowFunction>(library, kSetQumoWindowExport);
  auto set_sync_bar = Bind<SetSyncBarFunction>(library, kSetSyncBarExport);
  auto set_sync_content = Bind<SetSyncContentFunction>(library, kSetSyncContentExport);
  auto set_sync_network = Bind<SetSyncNetworkFunction>(library, kSetSyncNetworkExport);
  auto set_bar = Bind<SetBarFunction>(library, kSetBarExport);
  ASSERT_TRUE(set_navigation && set_qumo_window && set_sync_bar && set_sync_content && set_sync_network && set_bar);

  int language = 1;
  ui_navigation block{};
  block.get_string = &RecordingGetString;
  block.language = &language;
  std::thread::id stranger;
  // set_navigation makes the application and the windows; after it Qt is in the process and the
  // library has filled in run_finished.
  ASSERT_EQ(set_navigation(&block), 1);
  EXPECT_TRUE(QtLoaded());
  EXPECT_NE(block.run_finished, nullptr);
  // Every window took its captions while being made, on this thread.
  const std::set<int> captions = RowsAskedSince(0, &stranger);
  for (int row : {148, 122, 123, 124, 125, 126, 127, 128, 129, 98}) EXPECT_TRUE(captions.count(row)) << row;
  EXPECT_EQ(stranger, std::thread::id()) << "texts asked from another thread";

  // Exported cells holding the window pointers; each must be non-null once set_navigation has run.
  void* const* cells[] = {static_cast<void* const*>(dlsym(library, "_SyncForm")),
                          static_cast<void* const*>(dlsym(library, "_SyncLog")),
                          static_cast<void* const*>(dlsym(library, "_AboutBox"))};
  for (void* const* cell : cells) {
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(*cell, nullptr);
  }

  // Showing the progress window picks a tip; showing the viewer with no
  // log shows text 144.
  std::size_t mark = RequestCount();
  EXPECT_EQ(set_qumo_window(WINDOW_PROGRESS, 1, nullptr), 1);
  std::set<int> rows = RowsAskedSince(mark, &stranger);
  // Exactly one row in 130..134 must be asked for per showing.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](int row) { return row >= 130 && row <= 134; }), 1);
  mark = RequestCount();
  EXPECT_EQ(set_qumo_window(WINDOW_LOG, 1, nullptr), 1);
  EXPECT_TRUE(RowsAskedSince(mark, &stranger).count(144));
  EXPECT_EQ(set_qumo_window(WINDOW_ABOUT, 1, nullptr), 1);
  EXPECT_EQ(set_sync_bar(10, "abc"), 1);
  EXPECT_EQ(set_sync_content("1", nullptr), 1);
  EXPECT_EQ(set_sync_network(1), 1);
  // set_bar is the only call here expected to return 0.
  EXPECT_EQ(set_bar(50, "x"), 0);
  EXPECT_EQ(set_qumo_window(WINDOW_PROGRESS, 0, nullptr), 1);
  EXPECT_EQ(stranger, std::thread::id());
}

}  // namespace
