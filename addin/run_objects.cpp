/*
 * Makes each run object lazily into its unique_ptr in the shared add-in state and keeps it for
 * later calls. Every object is given the application, the module handle, the run interface and the
 * mail stores.
 */
#include "run_objects.h"

#include <new>

#include "pc_sync_mail_stores.h"

namespace {

template <class Run>
Run* make_or_keep(std::unique_ptr<Run>& run) {
  if (!run) {
    addin_state& state = addin();
    // The nothrow new leaves the pointer empty on failure, so the next call tries again.
    run.reset(new (std::nothrow)
                  Run(state.application.p, state.module_instance, addin_run_ui(), pc_sync_mail_stores()));
  }
  return run.get();
}

}  // namespace

pc_sync_background* background_run() { return make_or_keep(addin().background_run); }
pc_sync_general* general_run() { return make_or_keep(addin().general_run); }
pc_sync_backup* backup_run() { return make_or_keep(addin().backup_run); }
pc_sync_comeback* restore_run() { return make_or_keep(addin().restore_run); }
