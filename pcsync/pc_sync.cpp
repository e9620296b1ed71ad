#include "pc_sync.h"

#include <new>

#include "change_file_path.h"
#include "qm_text_field.h"
#include "qumo_log.h"
#include "win32/process.h"
#include "win32/window.h"
#include "wsync_counters.h"
#include "wsync_events.h"
#include "wsync_handle_run.h"

namespace {

// Process-wide: touched only on the thread that runs the drivers.
pc_sync* g_current_run = nullptr;
bool g_exit_after_run = false;
bool g_class_registered = false;

constexpr std::uint32_t kContactsBit = 1;
constexpr std::uint32_t kCalendarBit = 2;
constexpr std::uint32_t kTasksBit = 64;

}  // namespace

pc_sync::pc_sync(void* application, HINSTANCE instance, pc_sync_ui& ui,
                 pc_sync_store_factory& stores)
    : application_(application), instance_(instance), ui_(ui), factory_(stores) {
  if (!g_class_registered) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = &pc_sync::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kPcSyncWindowClass;
    if (RegisterClassA(&window_class) == 0) {
      status_ = PC_SYNC_CLASS_FAILED;
      return;
    }
    g_class_registered = true;
  }
  window_ = CreateWindowExA(0, kPcSyncWindowClass, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                            instance, nullptr);
  if (window_ == nullptr) status_ = PC_SYNC_WINDOW_FAILED;
}

pc_sync::~pc_sync() {
  if (g_current_run == this) g_current_run = nullptr;
  // A run still under way keeps its handle in the engine; its final event
  // goes to a window that no longer exists and the engine releases it.
  for (auto& store : stores_) store.reset();
  if (window_ != nullptr) DestroyWindow(window_);
  if (g_class_registered && UnregisterClassA(kPcSyncWindowClass, instance_)) {
    g_class_registered = false;
  }
}

pc_sync* pc_sync::current_run() { return g_current_run; }
void pc_sync::set_exit_after_run(bool exit) { g_exit_after_run = exit; }
bool pc_sync::exit_after_run() { return g_exit_after_run; }

std::uint32_t pc_sync::start(const account_settings& account, const account_settings* override) {
  if (g_current_run != nullptr) return status_ = PC_SYNC_BUSY;
  try {
    override_ = override != nullptr ? std::make_unique<account_settings>(*override) : nullptr;
    started_account_ = account;
    status_ = prepare(account);
  } catch (const std::bad_alloc&) {
    status_ = PC_SYNC_NO_MEMORY;
  }
  if (status_ != PC_SYNC_OK) return status_;

  handle_ = new (std::nothrow) wsync_handle;
  if (handle_ == nullptr) return status_ = PC_SYNC_NO_MEMORY;
  status_ = register_stores(override_ ? *override_ : account);
  if (status_ != PC_SYNC_OK) {
    delete handle_;
    handle_ = nullptr;
    return status_;
  }
  g_current_run = this;
  if (start_sync(window_, handle_, 0) != 0) {
    // The socket worker cannot run: nothing was sent and no event will come.
    g_current_run = nullptr;
    delete handle_;
    handle_ = nullptr;
    return status_ = PC_SYNC_NO_MEMORY;
  }
  return status_;
}

std::uint32_t pc_sync::prepare(const account_settings& account) {
  registrations_ = {};
  account_ = {};
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) stores_[kind].reset();
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) {
    stores_[kind] = factory_.create(static_cast<pc_sync_store_kind>(kind), application_);
    if (!stores_[kind]) return PC_SYNC_NO_MEMORY;
  }

  const account_settings& source = override_ ? *override_ : account;
  user_ = text_field(source.user);
  password_ = text_field(source.password);
  url_ = text_field(source.address);
  device_id_ = text_field(account.device_id);
  account_.user = user_.c_str();
  account_.password = password_.c_str();
  account_.auth_kind = 1;
  account_.server_url = url_.c_str();
  account_.device_id = device_id_.c_str();
  if (user_.empty()) return PC_SYNC_USER_EMPTY;
  if (password_.empty()) return PC_SYNC_PASSWORD_EMPTY;
  if (url_.empty()) return PC_SYNC_URL_EMPTY;
  if (device_id_.empty()) return PC_SYNC_DEVICE_ID_EMPTY;

  qm::pcsync::change_file_paths paths;
  const std::uint32_t built = qm::pcsync::build_change_file_paths(user_, &paths);
  if (built != qm::pcsync::kChangePathOk) return built;
  change_paths_ = {paths.contacts, paths.calendar, paths.tasks};
  for (const std::string& path : change_paths_) {
    if (path.empty()) return PC_SYNC_CHANGE_PATH_FAILED;
  }

  set_modes();

  remote_names_ = {std::string(text_field(source.contacts_database)),
                   std::string(text_field(source.calendar_database)),
                   std::string(text_field(source.tasks_database))};
  constexpr std::uint32_t kTypeBits[] = {kContactsBit, kCalendarBit, kTasksBit};
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) {
    wsync_db_config& registration = registrations_[kind];
    registration.type_bit = kTypeBits[kind];
    registration.remote_name = remote_names_[kind].c_str();
    registration.encrypt = 0;
    registration.change_file_path = change_paths_[kind].c_str();
    registration.adapter = stores_[kind].get();
    registration.resume = 0;
    if (change_paths_[kind].empty()) return PC_SYNC_CHANGE_FILE_EMPTY;
  }
  return PC_SYNC_OK;
}

std::uint32_t pc_sync::register_stores(const account_settings& flags) {
  const bool selected[] = {flags.sync_contacts != 0, flags.sync_calendar != 0,
                           flags.sync_tasks != 0};
  bool first = true;
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) {
    if (!selected[kind]) continue;
    const bool registered = first ? handle_->configure(&account_, &registrations_[kind])
                                  : handle_->add_database(&registrations_[kind]);
    if (!registered) return PC_SYNC_NO_STORE;
    first = false;
  }
  return first ? PC_SYNC_NO_STORE : PC_SYNC_OK;
}

std::uint32_t pc_sync::configured_mode() const {
  return override_ ? override_->sync_mode : started_account_.sync_mode;
}

void pc_sync::set_all_modes(std::uint32_t mode) {
  for (wsync_db_config& registration : registrations_) registration.sync_mode = mode;
}

std::string pc_sync::client_version() const {
  for (const auto& store : stores_) {
    if (store) return factory_.client_version(*store);
  }
  return {};
}

void pc_sync::write_run_record(std::uint32_t result) {
  const ws_db_adapter* stores[kPcSyncStoreCount];
  for (int kind = 0; kind < kPcSyncStoreCount; ++kind) stores[kind] = stores_[kind].get();
  qumo_log::instance().append(make_run_record(
      account_.user, registrations_[PC_SYNC_CONTACTS].sync_mode, result, stores));
}

void pc_sync::delete_handle(LPARAM parameter) {
  auto* handle = reinterpret_cast<wsync_handle*>(parameter);
  if (handle == nullptr) handle = handle_;
  if (handle == handle_) handle_ = nullptr;
  delete handle;
}

void pc_sync::trace_event(WPARAM code) {
  if (trace_ == nullptr) return;
  std::fprintf(trace_, "%s\n", wsync_event_name(code));
  std::fflush(trace_);
}

void pc_sync::trace_line(const char* format, std::uint32_t value) {
  if (trace_ == nullptr) return;
  std::fprintf(trace_, format, value);
  std::fflush(trace_);
}

void pc_sync::show_counts(WPARAM code, LPARAM parameter) {
  const auto* block = reinterpret_cast<const wsync_counter_block*>(parameter);
  const int n = block == nullptr ? 0 : block->adds.load() + block->replaces.load() + block->deletes.load();
  const std::string text = ui_.text(96) + std::to_string(n) + ui_.text(97);
  if (code == WSYNC_LOCAL_COUNTS) {
    ui_.set_sync_content(text.c_str(), nullptr);
  } else {
    ui_.set_sync_content(nullptr, text.c_str());
  }
}

std::uint32_t pc_sync::record_failure(LPARAM parameter) {
  const std::uint32_t result = reinterpret_cast<const wsync_handle*>(parameter)->last_error();
  trace_line("LastError:%08x\r\n", result);
  write_run_record(result);
  return result;
}

void pc_sync::receive(WPARAM code, LPARAM parameter) {
  if (observer_) observer_(code, parameter);
  on_event(code, parameter);
}

LRESULT CALLBACK pc_sync::window_procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_WSYNC_EVENT: {
      if (wParam != WSYNC_FINISH && wParam != WSYNC_ERROR) {
        if (g_current_run != nullptr) g_current_run->receive(wParam, lParam);
        return 0;
      }
      // The run ends: it is no longer current while its handler runs, so a
      // handler that starts another run (the background retry) leaves that
      // run current.
      pc_sync* run = g_current_run;
      g_current_run = nullptr;
      if (run != nullptr) {
        run->status_ = PC_SYNC_OK;
        run->receive(wParam, lParam);
      } else {
        delete reinterpret_cast<wsync_handle*>(lParam);
      }
      if (g_exit_after_run && g_current_run == nullptr) ExitProcess(0);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
