#pragma once

// The installer's worker: writes, registers and removes the product. It runs
// on a thread of its own and reports each step to an observer (the progress
// page posts them to the UI thread; the unattended mode prints them). The
// UI thread reads `done` and `aborted`, sets `paused` and may `cancel`.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "win32/types.h"

namespace qm::setup {

enum class setup_mode { install = 0, uninstall = 1 };

// Called on the worker thread.
class deployment_observer {
 public:
  virtual ~deployment_observer() = default;
  // The step's text and the bar position it shows (0 to 95).
  virtual void step(const std::u16string& text, int position) = 0;
  // A message box; returns the button chosen (IDABORT, IDRETRY, ...).
  virtual int ask(const std::u16string& text, const std::u16string& caption, UINT type) = 0;
};

struct deployment_options {
  setup_mode mode = setup_mode::install;
  std::string folder;         // the installation folder (absolute)
  std::string setup_program;  // copied as the uninstaller; empty: this program
  std::string regsvr32;       // the registration tool; empty: looked up
  std::string mail_client = "mailhost";
  std::chrono::milliseconds step_pause{100};
  std::chrono::milliseconds registration_bound{10000};
};

class deployment {
 public:
  deployment(deployment_options options, deployment_observer& observer);
  ~deployment();
  deployment(const deployment&) = delete;
  deployment& operator=(const deployment&) = delete;

  // Starts the worker thread (once).
  void start();
  // Runs the whole sequence on the calling thread.
  void run();
  // Stops the worker at its next step and waits for it.
  void cancel();
  void join();

  void set_paused(bool paused) { paused_.store(paused); }
  bool paused() const { return paused_.load(); }
  bool done() const { return done_.load(std::memory_order_acquire); }
  bool aborted() const { return aborted_.load(std::memory_order_acquire); }
  // Done, neither aborted nor cancelled, and without an error.
  bool succeeded() const {
    return done() && !aborted() && !cancelled_.load() && !failed_.load(std::memory_order_acquire);
  }
  const deployment_options& options() const { return options_; }

 private:
  // A progress step: reports, then waits for the step's pause and for as
  // long as the user pauses. False once cancelled.
  bool step(std::u16string_view text);
  bool mail_client_check();
  void install();
  void uninstall();
  bool write_product_file(int resource, const char* name);
  void fail(std::u16string_view text, std::u16string_view caption);
  void finish();

  deployment_options options_;
  deployment_observer& observer_;
  int progress_ = 0;
  std::thread thread_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> failed_{false};
};

// True while a process whose program name equals `name` (ignoring case) runs.
bool is_program_running(const std::string& name);

// The removal's guard: an absolute folder that is not the root and not a
// link (nor missing). Anything else is refused.
bool is_removable_folder(const std::string& folder);

}  // namespace qm::setup
