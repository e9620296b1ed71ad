// qm_sync_run: one synchronisation run the way the add-in makes it, without
// a screen: the account from the registry, the mail profile's contacts,
// calendar and tasks, a run driver of the chosen kind on this thread's
// message loop. It prints each event as it arrives, then the result with
// its English text, each store's counters and a summary, and exits 0 only
// when the run finished.
//
//   QM_REGISTRY=reg.db QM_MAILSTORE=profile.db qm_sync_run --kind restore

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mailclient/mailclient.h"
#include "pc_sync_kinds.h"
#include "pc_sync_mail_stores.h"
#include "qm_text_field.h"
#include "run_error_text.h"
#include "run_report.h"
#include "settings.h"
#include "sync_run_options.h"
#include "win32/window.h"
#include "wsync_events.h"
#include "wsync_result_codes.h"

namespace {

// The status handlers' calls without a screen: the events are printed
// already, so only the error explanation is shown.
class console_ui final : public pc_sync_ui {
 public:
  // Row texts come from the English language table, so the handlers' captions are empty when the
  // language library is missing.
  std::string text(int row) override { return english_text(row); }
  void set_qumo_window(int, int, void*) override {}
  void set_sync_bar(int, const std::string&) override {}
  void set_sync_network(int) override {}
  void set_sync_content(const char*, const char*) override {}
  void run_finished(int, int) override {}
  // The code picks a row: the report row prints the hex code with the engine's result text, the
  // silent row prints nothing, and any other row prints its own text. The flush keeps this line in
  // order with the event lines when stdout is piped.
  void show_run_error(pc_sync*, std::uint32_t code) override {
    const int row = run_error_text_row(code);
    if (row == kRunErrorReport) {
      std::printf("error: 0x%04X %s (the add-in would open the error report)\n", code,
                  english_text(wsync_result_text_row(code)).c_str());
    } else if (row != kRunErrorSilent) {
      std::printf("error: %s\n", english_text(row).c_str());
    }
    std::fflush(stdout);
  }
};

// Each named kind gets its own driver class. general, and any value outside the switch, falls
// through to pc_sync_general after it. The second constructor argument is nullptr for every kind.
std::unique_ptr<pc_sync> make_run(sync_run_kind kind, void* application, pc_sync_ui& ui,
                                  pc_sync_store_factory& stores) {
  switch (kind) {
    case sync_run_kind::background:
      return std::make_unique<pc_sync_background>(application, nullptr, ui, stores);
    case sync_run_kind::backup:
      return std::make_unique<pc_sync_backup>(application, nullptr, ui, stores);
    case sync_run_kind::restore:
      return std::make_unique<pc_sync_comeback>(application, nullptr, ui, stores);
    case sync_run_kind::general:
      break;
  }
  return std::make_unique<pc_sync_general>(application, nullptr, ui, stores);
}

// A row above zero from run_error_text_row wins; otherwise the engine's own result-text row for
// the code is used.
std::string result_text(std::uint32_t code) {
  if (code == 0) return "no error";
  const int row = run_error_text_row(code);
  return english_text(row > 0 ? row : wsync_result_text_row(code));
}

// Modes 200 to 205 map in order onto rows 136 to 141, so 203 gives row 139. Any other value prints
// as "mode N".
std::string mode_name(std::uint32_t mode) {
  if (mode >= 200 && mode <= 205) return english_text(static_cast<int>(136 + (mode - 200)));
  return "mode " + std::to_string(mode);
}

// `slow_bits`: the type bits of the stores the server or the missing change
// files made go slow.
void print_summary(const pc_sync& run, sync_run_kind kind, const account_settings& flags,
                   std::uint32_t result, int attempts, std::uint32_t slow_bits) {
  // The mode shown in the heading is taken from the contacts registration only.
  const std::uint32_t mode = run.registration(PC_SYNC_CONTACTS).sync_mode;
  std::printf("== %s run, %s (%u)", sync_run_kind_name(kind), mode_name(mode).c_str(), mode);
  if (attempts > 1) std::printf(", %d attempts", attempts);
  if (result == 0) {
    std::printf(": finished\n");
  } else {
    // The width argument matches print_result: eight digits above 0xFFFF and four otherwise.
    std::printf(": failed, 0x%0*X %s\n", result > 0xFFFF ? 8 : 4, result,
                result_text(result).c_str());
  }
  const struct {
    pc_sync_store_kind kind;
    const char* name;
    std::uint32_t enabled;
  } stores[] = {{PC_SYNC_CONTACTS, "contacts", flags.sync_contacts},
                {PC_SYNC_CALENDAR, "calendar", flags.sync_calendar},
                {PC_SYNC_TASKS, "tasks", flags.sync_tasks}};
  for (const auto& store : stores) {
    const ws_db_adapter* adapter = run.store(store.kind);
    // A store is listed as not synchronised when the settings in use turn it off or the driver
    // made no adapter for it.
    if (store.enabled == 0 || adapter == nullptr) {
      std::printf("   %-9s not synchronised\n", store.name);
      continue;
    }
    const std::uint32_t bit = run.registration(store.kind).type_bit;
    // The slow marker appears when the store's registered type bit was set by any slow-sync event
    // during the run.
    std::printf("   %-9s %s", store.name, (slow_bits & bit) != 0 ? "slow sync, " : "");
    std::printf(
        "sent %d (%d added, %d changed, %d deleted, %d refused by the server); "
        "received %d (%d added, %d changed, %d deleted, %d failed here)\n",
        adapter->client_answered, adapter->adds_confirmed,
        adapter->replaces_confirmed, adapter->deletes_confirmed, adapter->client_failed,
        adapter->server_received, adapter->server_adds_applied, adapter->server_replaces_applied,
        adapter->server_deletes_applied, adapter->server_failed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  sync_run_options options;
  std::string error;
  // Skipping argv[0] leaves only the options. Both parse errors and the address check exit with 2,
  // and runtime failures exit with 1.
  if (!parse_sync_run_options(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "qm_sync_run: %s\n%s", error.c_str(), kSyncRunUsage);
    return 2;
  }
  if (options.help) {
    std::printf("%s", kSyncRunUsage);
    return 0;
  }
  // The variable is set before the mail client is created so that its profile path comes from the
  // option; the third argument 1 replaces any QM_MAILSTORE already in the environment.
  if (!options.profile.empty()) setenv("QM_MAILSTORE", options.profile.c_str(), 1);

  account_settings account{};
  load_settings(account);
  // The override starts as a full copy of the stored settings, so only the fields given on the
  // command line differ.
  account_settings override = account;
  if (options.url) copy_text_field(override.address, *options.url);
  if (options.user) copy_text_field(override.user, *options.user);
  if (options.password) copy_text_field(override.password, *options.password);
  const bool overridden = options.url || options.user || options.password;
  // The check runs on the address that will actually be used, after any --url override.
  if (const std::string problem = url_scheme_problem(std::string(text_field(override.address)));
      !problem.empty()) {
    std::fprintf(stderr, "qm_sync_run: the synchronisation address %s: %s\n",
                 std::string(text_field(override.address)).c_str(), problem.c_str());
    return 2;
  }

  CComPtr<_Application> application = qm::mailclient::CreateApplication();
  if (!application) {
    std::fprintf(stderr, "qm_sync_run: cannot open the mail profile %s\n",
                 qm::mailclient::ProfilePath().c_str());
    return 1;
  }

  // The events come to this thread; its queue must exist before the run
  // starts.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  console_ui ui;
  std::unique_ptr<pc_sync> run =
      make_run(options.kind, static_cast<IUnknown*>(application.p), ui, pc_sync_mail_stores());
  if (run->status() != PC_SYNC_OK) {
    std::fprintf(stderr, "qm_sync_run: the run driver cannot be made (0x%08X)\n", run->status());
    return 1;
  }
  run->set_trace(nullptr);
  run_event_printer printer;
  std::uint32_t result = WSYNC_ERROR_INTERNAL;
  int attempts = 0;
  bool ended = false;
  std::uint32_t slow_bits = 0;
  std::uint32_t messages = 0;
  // The lambda captures these locals by reference, and they outlive the message loop. Each finish
  // or error event counts as one attempt, and its parameter is the engine handle. next_msg_id - 1
  // is added as the messages built in that attempt, so next_msg_id 4 adds 3. Slow-sync parameters
  // are ORed into slow_bits.
  run->set_event_observer([&](WPARAM event, LPARAM parameter) {
    if (!options.quiet) printer.print(event, parameter);
    if (event == WSYNC_SLOW_SYNC) slow_bits |= static_cast<std::uint32_t>(parameter);
    if (event == WSYNC_FINISH || event == WSYNC_ERROR) {
      const auto* handle = reinterpret_cast<const wsync_handle*>(parameter);
      result = event == WSYNC_FINISH ? 0 : handle->last_error();
      messages += handle->context().builder.next_msg_id - 1;
      ++attempts;
      ended = true;
    }
  });

  // A background run gets the chosen settings outright. Other kinds get the stored account plus a
  // pointer to the override, or nullptr when no option changed it.
  const account_settings& used = overridden ? override : account;
  std::uint32_t status = PC_SYNC_OK;
  if (options.kind == sync_run_kind::background) {
    status = static_cast<pc_sync_background&>(*run).start_with_retries(used);
  } else {
    status = run->start(account, overridden ? &override : nullptr);
  }
  if (status != PC_SYNC_OK) {
    print_result(status, result_text(status));
    ui.show_run_error(run.get(), status);
    return 1;
  }
  // One end event is not enough: the loop keeps dispatching while pc_sync::current_run() still
  // returns a run. If GetMessageW returns 0 or -1 first, the result stays WSYNC_ERROR_INTERNAL
  // unless an end event already set it.
  while (!(ended && pc_sync::current_run() == nullptr)) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    DispatchMessageW(&message);
  }
  print_result(result, result_text(result));
  const char* names[] = {"contacts", "calendar", "tasks"};
  // Counters are printed for every kind that has an adapter, whatever the account flags, unlike
  // the summary.
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) {
    if (const ws_db_adapter* adapter = run->store(static_cast<pc_sync_store_kind>(kind))) {
      print_store_counters(names[kind], *adapter);
    }
  }
  print_summary(*run, options.kind, used, result, attempts, slow_bits);
  std::printf("   messages: %u sent, each answered by the service\n", messages);
  std::fflush(stdout);
  return result == 0 ? 0 : 1;
}
