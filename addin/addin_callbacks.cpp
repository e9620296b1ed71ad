/*
 * Carries out the calls the user-interface library makes back into the add-in. start_run picks one
 * of the shared run objects by kind and starts it with the add-in's settings record, reporting
 * failures by message box and, for backup and restore, telling the run UI the run finished.
 * save_settings writes the auto-save choice to the options key and merges non-empty fields into
 * the shared record before storing it.
 */
#include "addin_callbacks.h"

#include <string>

#include "addin_state.h"
#include "invitations.h"
#include "library_bridge.h"
#include "library_run_ui.h"
#include "qm_text_field.h"
#include "registry_value.h"
#include "run_errors.h"
#include "run_objects.h"
#include "settings.h"
#include "win32/message_box.h"
#include "win32/registry.h"

using qm::pcsync::read_dword;
using qm::pcsync::read_string;
using qm::pcsync::write_dword;

namespace {

void show_out_of_memory() {
  MessageBoxA(nullptr, language_text(46).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

// Copies only when the source holds text. At most from_size bytes are read, so the source needs no
// terminator, and copying a field onto itself is skipped.
void copy_when_set(char* to, std::size_t size, const char* from, std::size_t from_size) {
  const std::string_view text(from, strnlen(from, from_size));
  if (!text.empty() && to != from) copy_text_field(to, size, text);
}

}  // namespace

void start_run(int kind, account_settings* override_settings) {
  pc_sync* run = nullptr;
  switch (kind) {
    case RUN_BACKUP:
      run = backup_run();
      break;
    case RUN_RESTORE:
      run = restore_run();
      break;
    case RUN_TWO_WAY:
      run = general_run();
      break;
    default:
      return;
  }
  // Backup and restore runs report each failure below to the run UI as run_finished(kind, 1); a
  // failed two-way run only shows its message.
  const bool wizard_run = kind == RUN_BACKUP || kind == RUN_RESTORE;
  if (run == nullptr) {
    show_out_of_memory();
    if (wizard_run) addin_run_ui().run_finished(kind, 1);
    return;
  }
  if (run->window() == nullptr) {
    // The object could not make its hidden window: the failure stays in its
    // status and no run can start on it.
    show_run_error(run, run->status());
    if (wizard_run) addin_run_ui().run_finished(kind, 1);
    return;
  }
  // Cleared before starting and again after a failed start, so a failure does not linger in the
  // status for the next run.
  run->set_status(PC_SYNC_OK);
  const std::uint32_t status = run->start(*addin().settings, override_settings);
  if (status != PC_SYNC_OK) {
    show_run_error(run, status);
    run->set_status(PC_SYNC_OK);
    if (wizard_run) addin_run_ui().run_finished(kind, 1);
  }
}

void registration_done(account_settings*) {}

void save_settings(account_settings* rec) {
  // A missing record, or an options key that cannot be opened, changes nothing, not even the
  // shared record.
  if (rec == nullptr) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  write_dword(key, "AutoSave", rec->auto_save);
  if (rec->auto_save != 0) {
    account_settings& own = *addin().settings;
    own.auto_save = 1;
    copy_when_set(own.user, sizeof own.user, rec->user, sizeof rec->user);
    copy_when_set(own.password, sizeof own.password, rec->password, sizeof rec->password);
    copy_when_set(own.address, sizeof own.address, rec->address, sizeof rec->address);
    copy_when_set(own.contacts_database, sizeof own.contacts_database, rec->contacts_database,
                  sizeof rec->contacts_database);
    copy_when_set(own.calendar_database, sizeof own.calendar_database, rec->calendar_database,
                  sizeof rec->calendar_database);
    copy_when_set(own.tasks_database, sizeof own.tasks_database, rec->tasks_database, sizeof rec->tasks_database);
    // Signed test: a port of 0 or one with the top bit set keeps the stored port.
    if (static_cast<std::int32_t>(rec->port) > 0) own.port = rec->port;
    // The key is closed before store_settings runs.
    RegCloseKey(key);
    store_settings(own);
    return;
  }
  // With auto-save off the shared record is left as it is; only the stored user and password
  // values are removed.
  RegDeleteValueA(key, "User");
  RegDeleteValueA(key, "Pass");
  RegCloseKey(key);
}

void send_invitations(contact_selection* selection) {
  if (selection == nullptr || selection->selected <= 0 || selection->entries == nullptr) return;
  send_invitation_mails(*selection, *addin().settings);
}
