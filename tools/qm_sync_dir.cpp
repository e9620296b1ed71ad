// qm_sync_dir: one whole run of the engine against a SyncML server, through
// the socket worker, with stores kept as folders of item files. It prints
// each event as it arrives, then the result code, its English text and
// each store's counters, and exits 0 only when the run finished.
//
//   qm_sync_dir --url http://localhost:8080/sync --user bob --password secret
//               --changes ~/qm-changes --store contacts=~/cards --mode 201

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "folder_store.h"
#include "run_report.h"
#include "sync_dir_options.h"
#include "win32/module.h"
#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"
#include "wsync_handle.h"
#include "wsync_handle_run.h"
#include "wsync_result_codes.h"

namespace {

const char* change_file_suffix(std::uint32_t type_bit) {
  switch (type_bit) {
    case 1:
      return "_cont";
    case 2:
      return "_cal";
    default:
      return "_task";
  }
}

}  // namespace

int main(int argc, char** argv) {
  sync_dir_options options;
  std::string error;
  if (!parse_sync_dir_options(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "qm_sync_dir: %s\n%s", error.c_str(), kSyncDirUsage);
    return 2;
  }
  if (options.help) {
    std::printf("%s", kSyncDirUsage);
    return 0;
  }
  std::error_code made;
  std::filesystem::create_directories(options.changes_folder, made);

  std::vector<std::unique_ptr<folder_store>> adapters;
  std::vector<std::string> change_files;
  std::vector<wsync_db_config> configs;
  for (const sync_dir_store& store : options.stores) {
    if (!std::filesystem::is_directory(store.folder)) {
      std::fprintf(stderr, "qm_sync_dir: %s is not a folder\n", store.folder.c_str());
      return 2;
    }
    adapters.push_back(
        std::make_unique<folder_store>(store.folder, store.type_bit == 1 ? ".vcf" : ".vcs"));
    change_files.push_back((std::filesystem::path(options.changes_folder) /
                            (std::string("dbconf") + change_file_suffix(store.type_bit) + ".tws"))
                               .string());
  }
  for (std::size_t i = 0; i < options.stores.size(); ++i) {
    wsync_db_config config;
    config.sync_mode = options.stores[i].mode;
    config.type_bit = options.stores[i].type_bit;
    config.remote_name = options.stores[i].remote_name.c_str();
    config.change_file_path = change_files[i].c_str();
    config.adapter = adapters[i].get();
    configs.push_back(config);
  }

  wsync_account account;
  account.user = options.user.c_str();
  account.password = options.password.c_str();
  account.auth_kind = options.auth_kind;
  account.server_url = options.url.c_str();
  account.device_id = options.device_id.c_str();

  auto* handle = new wsync_handle;
  bool configured = handle->configure(&account, &configs[0]);
  for (std::size_t i = 1; configured && i < configs.size(); ++i) {
    configured = handle->add_database(&configs[i]);
  }
  if (!configured) {
    print_result(handle->last_error(), english_text(wsync_result_text_row(handle->last_error())));
    delete handle;
    return 1;
  }
  // The events come to this thread; its queue must exist before the run
  // starts.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  if (start_sync(nullptr, handle, 0) != 0) {
    std::fprintf(stderr, "qm_sync_dir: the socket worker cannot start\n");
    delete handle;
    return 1;
  }
  WPARAM end = WSYNC_ERROR;
  run_event_printer printer;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message != WM_WSYNC_EVENT) continue;
    printer.print(message.wParam, message.lParam);
    if (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR) {
      end = message.wParam;
      break;
    }
  }
  const std::uint32_t result = end == WSYNC_FINISH ? 0 : handle->last_error();
  print_result(result, english_text(wsync_result_text_row(result)));
  for (std::size_t i = 0; i < options.stores.size(); ++i) {
    print_store_counters(options.stores[i].kind.c_str(), *adapters[i]);
  }
  delete handle;
  return end == WSYNC_FINISH ? 0 : 1;
}
