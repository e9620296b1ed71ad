#pragma once

// The four kinds of run. They differ in the sync mode they force and in
// how their status handlers report the run.

#include "pc_sync.h"

// The "Sync" command and the settings dialog's start button: the configured
// mode (201 for a value outside 200..206); drives the progress window and
// shows the error message or report.
class pc_sync_general final : public pc_sync {
 public:
  using pc_sync::pc_sync;
  void set_modes() override;
  void on_event(WPARAM code, LPARAM parameter) override;
};

// Runs at the mail client's start and close: two-way, nothing shown on
// success, a message box on failure, and up to three attempts per start.
class pc_sync_background final : public pc_sync {
 public:
  static constexpr int kAttempts = 3;

  using pc_sync::pc_sync;
  // Sets the status to no error and the allowance to three attempts, then
  // starts.
  std::uint32_t start_with_retries(const account_settings& account);
  void set_modes() override;
  void on_event(WPARAM code, LPARAM parameter) override;
  int retries_left() const { return retries_left_; }

 private:
  int retries_left_ = 0;
};

// The wizard's backup: refresh from the PC (203), the server's data is
// replaced.
class pc_sync_backup final : public pc_sync {
 public:
  static constexpr int kRunKind = 0;
  using pc_sync::pc_sync;
  void set_modes() override;
  void on_event(WPARAM code, LPARAM parameter) override;
};

// The wizard's restore: slow sync (201), the server's data is merged into
// the PC's.
class pc_sync_comeback final : public pc_sync {
 public:
  static constexpr int kRunKind = 1;
  using pc_sync::pc_sync;
  void set_modes() override;
  void on_event(WPARAM code, LPARAM parameter) override;
};
