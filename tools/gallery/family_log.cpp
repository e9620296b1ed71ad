// The log viewer: with no log, with a dozen runs (the newest shown), and
// stepped back to an older run.

#include <QAbstractButton>
#include <QAction>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "gallery.h"

namespace qm::gallery {

namespace {

// One 148-byte record as the add-in writes it.
std::string log_record(std::int32_t account, std::int32_t type, std::uint32_t result, int day, int hour, int minute,
                       const std::int32_t (&counts)[6][5]) {
  std::string bytes(148, '\0');
  const std::uint16_t time[8] = {2026, 12, static_cast<std::uint16_t>(day % 7), static_cast<std::uint16_t>(day),
                                 static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 5, 120};
  std::memcpy(&bytes[0], &account, 4);
  std::memcpy(&bytes[4], &type, 4);
  std::memcpy(&bytes[8], &result, 4);
  std::memcpy(&bytes[12], time, 16);
  std::memcpy(&bytes[28], counts, sizeof counts);
  return bytes;
}

void write_dozen_runs(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (int run = 0; run < 12; ++run) {
    const bool failed = run == 7;
    const std::int32_t type = run == 0 ? 201 : (run == 4 ? 203 : 200);
    std::int32_t counts[6][5] = {};
    // Contacts: the server confirmed ours, we applied the server's.
    counts[0][0] = run % 3;
    counts[0][1] = run % 2;
    counts[0][4] = counts[0][0] + counts[0][1];
    counts[1][0] = run == 0 ? 148 : run % 4;
    counts[1][1] = run % 3;
    counts[1][2] = run == 9 ? 2 : 0;
    counts[1][4] = counts[1][0] + counts[1][1] + counts[1][2];
    counts[2][0] = run % 2;
    counts[3][0] = run == 0 ? 36 : run % 2;
    counts[5][1] = run == 5 ? 4 : 0;
    counts[4][3] = failed ? 1 : 0;
    out << log_record(1860471, type, failed ? 0xBC05u : 0u, 1 + run, 8 + run % 10, (run * 7) % 60, counts);
  }
}

void render_log(gallery& g) {
  tools::form_harness& ui = g.library;
  ui.set_qumo_window(WINDOW_LOG, 1, nullptr);
  QWidget* window = g.window("SyncLog");
  if (!window) return;
  g.settle(50);
  g.save(window, "log", "1_empty");

  write_dozen_runs(g.documents_dir / "Qumo_Sync" / "sync.log");
  QAction* reload = window->findChild<QAction*>("N6");
  QAbstractButton* next = window->findChild<QAbstractButton*>("Button1");
  if (!reload || !next) {
    ++g.failures;
    return;
  }
  reload->trigger();
  g.settle(50);
  g.save(window, "log", "2_newest_of_twelve");

  for (int i = 0; i < 4; ++i) next->click();
  g.settle(50);
  g.save(window, "log", "3_fifth_of_twelve");
  window->close();
}

}  // namespace

QM_GALLERY_FAMILY("log", render_log);

}  // namespace qm::gallery
