#pragma once

// The run driver: one synchronisation of the account's enabled stores. It
// prepares the run (account, the three stores, their change files and sync
// modes), hands it to the socket worker, receives the run's events on a
// hidden window of the thread that made it, and lets its kind's status
// handler report them. Only one run is under way in the process at a time,
// whatever the kind.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "pc_sync_stores.h"
#include "pc_sync_ui.h"
#include "qm_settings_record.h"
#include "win32/types.h"
#include "wsync_handle.h"

// Result codes of the driver (its status).
inline constexpr std::uint32_t PC_SYNC_OK = 0xF0000000u;
inline constexpr std::uint32_t PC_SYNC_BUSY = 0xF3090000u;  // another run is under way
inline constexpr std::uint32_t PC_SYNC_NO_MEMORY = 0xF30A0000u;
inline constexpr std::uint32_t PC_SYNC_USER_EMPTY = 0xF3010000u;
inline constexpr std::uint32_t PC_SYNC_PASSWORD_EMPTY = 0xF3020000u;
inline constexpr std::uint32_t PC_SYNC_URL_EMPTY = 0xF3030000u;
inline constexpr std::uint32_t PC_SYNC_CHANGE_FILE_EMPTY = 0xF3040000u;
inline constexpr std::uint32_t PC_SYNC_CHANGE_PATH_FAILED = 0xF1050000u;
inline constexpr std::uint32_t PC_SYNC_DEVICE_ID_EMPTY = 0xF1080000u;
inline constexpr std::uint32_t PC_SYNC_NO_STORE = 0xF30B0000u;  // no store could be registered
inline constexpr std::uint32_t PC_SYNC_CLASS_FAILED = 0xF1120000u;
inline constexpr std::uint32_t PC_SYNC_WINDOW_FAILED = 0xF1130000u;

inline constexpr char kPcSyncWindowClass[] = "OtherDatManageWindowClass";

class pc_sync {
 public:
  // Registers the window class once per process and creates the hidden
  // window; a failure stays in status(). `application` is the mail
  // client's application object, handed to every store.
  pc_sync(void* application, HINSTANCE instance, pc_sync_ui& ui, pc_sync_store_factory& stores);
  // Destroys the stores and the hidden window and unregisters the class
  // (which fails harmlessly while other drivers' windows exist).
  virtual ~pc_sync();
  pc_sync(const pc_sync&) = delete;
  pc_sync& operator=(const pc_sync&) = delete;

  // Starts a run of the account; `override` (may be null) supplies user,
  // password, URL, sync mode, store flags and database names for this run,
  // the device identifier always comes from `account`. Returns the new
  // status: PC_SYNC_OK when the run is under way.
  std::uint32_t start(const account_settings& account, const account_settings* override = nullptr);

  // Writes the kind's sync mode into the three store registrations.
  virtual void set_modes() = 0;
  // The kind's status handler for one event of its run.
  virtual void on_event(WPARAM code, LPARAM parameter) = 0;

  // The mail client's version text from the first store that exists
  // (contacts, calendar, tasks); empty when there is none.
  std::string client_version() const;

  std::uint32_t status() const { return status_; }
  void set_status(std::uint32_t status) { status_ = status; }
  HWND window() const { return window_; }

  // What the last start prepared (for the log record and the error report).
  const wsync_account& account() const { return account_; }
  const wsync_db_config& registration(pc_sync_store_kind kind) const { return registrations_[kind]; }
  ws_db_adapter* store(pc_sync_store_kind kind) const { return stores_[kind].get(); }
  // The handle of the run under way; null before a start and once the
  // status handler deleted it.
  wsync_handle* handle() const { return handle_; }
  // The account record of the last start.
  const account_settings& started_account() const { return started_account_; }
  const account_settings* override_record() const { return override_.get(); }

  // Called with every event before the status handler (a headless driver
  // prints them); empty by default.
  void set_event_observer(std::function<void(WPARAM, LPARAM)> observer) {
    observer_ = std::move(observer);
  }
  // Where the handlers' trace lines go; standard output by default, null
  // for none.
  void set_trace(std::FILE* trace) { trace_ = trace; }

  // The process-wide run under way, or null.
  static pc_sync* current_run();
  // When set, the process ends with code 0 as soon as a run ended and no
  // other run became current.
  static void set_exit_after_run(bool exit);
  static bool exit_after_run();

 protected:
  // The configured mode of the run: the override's when given, else the
  // account's.
  std::uint32_t configured_mode() const;
  void set_all_modes(std::uint32_t mode);
  // Appends the run's sync-log record with `result`.
  void write_run_record(std::uint32_t result);
  // Deletes the run's handle, the final event's parameter.
  void delete_handle(LPARAM parameter);
  // One trace line ("WSYNC_INIT\n").
  void trace_event(WPARAM code);
  // Shows the counter text of a WSYNC_LOCAL_COUNTS or WSYNC_SERVER_COUNTS
  // block (text 96, the sum of adds, replaces and deletes, text 97) on its
  // line.
  void show_counts(WPARAM code, LPARAM block);
  // The failed run's result code from the WSYNC_ERROR handle, traced and
  // written to the sync log.
  std::uint32_t record_failure(LPARAM handle);
  pc_sync_ui& ui() { return ui_; }
  // A trace line of `format` with one number.
  void trace_line(const char* format, std::uint32_t value);
  // The status handler shared by the wizard's backup (kind 0) and restore
  // (kind 1) runs.
  void report_wizard_run_event(int run_kind, WPARAM code, LPARAM parameter);

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void receive(WPARAM code, LPARAM parameter);
  // Steps 3 to 6 of a start; the handle is made and registered at the end.
  std::uint32_t prepare(const account_settings& account);
  std::uint32_t register_stores(const account_settings& flags);

  void* application_;
  HINSTANCE instance_;
  pc_sync_ui& ui_;
  pc_sync_store_factory& factory_;
  std::unique_ptr<account_settings> override_;
  account_settings started_account_{};
  std::array<wsync_db_config, kPcSyncStoreCount> registrations_{};
  wsync_account account_{};
  // The texts the account and the registrations point to.
  std::string user_, password_, url_, device_id_;
  std::array<std::string, kPcSyncStoreCount> remote_names_;
  std::array<std::string, kPcSyncStoreCount> change_paths_;
  std::array<std::unique_ptr<ws_db_adapter>, kPcSyncStoreCount> stores_;
  wsync_handle* handle_ = nullptr;
  HWND window_ = nullptr;
  std::uint32_t status_ = PC_SYNC_OK;
  std::function<void(WPARAM, LPARAM)> observer_;
  std::FILE* trace_ = stdout;
};
