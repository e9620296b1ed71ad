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
#include "qm_language.h"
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

// The English text of a code's language row, from the language library
// beside this program; empty when it cannot be loaded.
std::string english_text(std::uint32_t code) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path library = self.parent_path() / "qm_sync_language.so";
  HMODULE module = LoadLibraryA(library.c_str());
  if (module == nullptr) return {};
  auto get_string = reinterpret_cast<GetStringFunction>(GetProcAddress(module, "GetString"));
  const char* text = get_string != nullptr ? get_string(1, wsync_result_text_row(code)) : nullptr;
  return text != nullptr ? text : "";
}

void print_event(const MSG& message) {
  std::printf("event %s", wsync_event_name(message.wParam));
  switch (message.wParam) {
    case WSYNC_SLOW_SYNC:
    case WSYNC_REFRESH_REQUIRED:
    case WSYNC_DB_ACCEPTED:
    case WSYNC_DEVICE_FULL:
      std::printf(" type %ld", static_cast<long>(message.lParam));
      break;
    case WSYNC_LOCAL_COUNTS:
    case WSYNC_SERVER_COUNTS: {
      const auto* block = reinterpret_cast<const wsync_counter_block*>(message.lParam);
      std::printf(" adds %d replaces %d deletes %d total %d", block->adds.load(),
                  block->replaces.load(), block->deletes.load(), block->total.load());
      break;
    }
    default:
      break;
  }
  std::printf("\n");
  std::fflush(stdout);
}

void print_counters(const sync_dir_store& store, const ws_db_adapter& adapter) {
  std::printf(
      "%s: adds confirmed %d, replaces confirmed %d, deletes confirmed %d, client failed %d, "
      "client answered %d, server adds %d, server replaces %d, server deletes %d, "
      "server failed %d, server received %d, server expected %d\n",
      store.kind.c_str(), adapter.adds_confirmed, adapter.replaces_confirmed,
      adapter.deletes_confirmed, adapter.client_failed, adapter.client_answered,
      adapter.server_adds_applied, adapter.server_replaces_applied, adapter.server_deletes_applied,
      adapter.server_failed, adapter.server_received, adapter.server_expected);
}

void print_result(std::uint32_t code) {
  const std::string text = english_text(code);
  if (code == 0) {
    std::printf("result 0x0000 no error\n");
  } else {
    std::printf("result 0x%04X %s\n", code, text.c_str());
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
    print_result(handle->last_error());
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
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message != WM_WSYNC_EVENT) continue;
    print_event(message);
    if (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR) {
      end = message.wParam;
      break;
    }
  }
  print_result(end == WSYNC_FINISH ? 0 : handle->last_error());
  for (std::size_t i = 0; i < options.stores.size(); ++i) {
    print_counters(options.stores[i], *adapters[i]);
  }
  delete handle;
  return end == WSYNC_FINISH ? 0 : 1;
}
