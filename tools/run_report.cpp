/*
 * Formats the run tools' console output. run_event_printer turns each engine event into one "event
 * NAME ..." line and remembers the last counter line of each kind so repeats are dropped.
 * english_text resolves language-table rows through a library loaded once from beside the
 * executable, and the status handlers and result lines use it. print_result and
 * print_store_counters write the closing report. url_scheme_problem screens the address before any
 * connection is tried.
 */
#include "run_report.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qm_language.h"
#include "win32/module.h"
#include "ws_db_adapter.h"
#include "wsync_counters.h"
#include "wsync_events.h"

// The event name is written first, so two counter lines only match when both the kind and all four
// counts match.
void run_event_printer::print(WPARAM event, LPARAM parameter) {
  std::string line = std::string("event ") + wsync_event_name(event);
  switch (event) {
    case WSYNC_SLOW_SYNC:
    case WSYNC_REFRESH_REQUIRED:
    case WSYNC_DB_ACCEPTED:
    case WSYNC_DEVICE_FULL:
      // For these four events the parameter carries a store type rather than a pointer, so it is
      // printed as a number.
      line += " type " + std::to_string(static_cast<long>(parameter));
      break;
    case WSYNC_LOCAL_COUNTS:
    case WSYNC_SERVER_COUNTS: {
      // For the two counter events the parameter is a pointer to a live counter block, and each
      // field is read atomically at print time.
      const auto* block = reinterpret_cast<const wsync_counter_block*>(parameter);
      line += " adds " + std::to_string(block->adds.load()) + " replaces " +
              std::to_string(block->replaces.load()) + " deletes " +
              std::to_string(block->deletes.load()) + " total " +
              std::to_string(block->total.load());
      // The block is read when the event is handled, so several events can
      // show the same counts.
      std::string& last = event == WSYNC_LOCAL_COUNTS ? last_local_ : last_server_;
      // Lines are compared per kind: a local line that repeats the last local one is dropped, even
      // if server lines were printed in between.
      if (line == last) return;
      last = line;
      break;
    }
    default:
      break;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string english_text(int row) {
  // Looked up once: the status handlers ask for texts at every counter event.
  static const GetStringFunction get_string = []() -> GetStringFunction {
    std::error_code error;
    // The library path comes from the running program's own path through /proc/self/exe, so it
    // does not depend on the working directory. If that path cannot be read, every lookup returns
    // empty.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return nullptr;
    HMODULE module = LoadLibraryA((self.parent_path() / "qm_sync_language.so").c_str());
    if (module == nullptr) return nullptr;
    return reinterpret_cast<GetStringFunction>(GetProcAddress(module, "GetString"));
  }();
  // A missing library, a missing GetString entry or a null text all become an empty string, never
  // a crash.
  const char* text = get_string != nullptr ? get_string(1, row) : nullptr;
  return text != nullptr ? text : "";
}

// Zero prints a fixed line whatever text is passed. Codes up to 0xFFFF use four hex digits and
// larger ones use eight, so 0xBC08 prints as "0xBC08".
void print_result(std::uint32_t code, const std::string& text) {
  if (code == 0) {
    std::printf("result 0x0000 no error\n");
  } else if (code > 0xFFFF) {
    std::printf("result 0x%08X %s\n", code, text.c_str());
  } else {
    std::printf("result 0x%04X %s\n", code, text.c_str());
  }
}

void print_store_counters(const char* kind, const ws_db_adapter& adapter) {
  std::printf(
      "%s: adds confirmed %d, replaces confirmed %d, deletes confirmed %d, client failed %d, "
      "client answered %d, server adds %d, server replaces %d, server deletes %d, "
      "server failed %d, server received %d",
      kind, adapter.adds_confirmed, adapter.replaces_confirmed, adapter.deletes_confirmed,
      adapter.client_failed, adapter.client_answered, adapter.server_adds_applied,
      adapter.server_replaces_applied, adapter.server_deletes_applied, adapter.server_failed,
      adapter.server_received);
  // A negative server_expected means the server named no count, so the field is left off the line.
  if (adapter.server_expected >= 0) std::printf(", server expected %d", adapter.server_expected);
  std::printf("\n");
}

std::string url_scheme_problem(const std::string& url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http") return {};
  return scheme + ":// is not supported: the client speaks plain HTTP only (http://HOST[:PORT]/PATH)";
}
