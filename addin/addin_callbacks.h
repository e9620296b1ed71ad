#pragma once

// The callbacks the add-in offers the user-interface library in the
// callback block; all run on the mail client's user-interface thread.

#include "qm_ui_navigation.h"

// Kind 0 backup, 1 restore, 2 two-way (the general run); any other kind
// does nothing. `override_settings` (may be null) supplies the account,
// server, stores and mode of this run.
void start_run(int kind, account_settings* override_settings);
// Told of a newly registered account: nothing to do.
void registration_done(account_settings* settings);
// Writes "AutoSave"; when set, copies the non-empty fields into the
// add-in's record and stores it; when clear, removes "User" and "Pass".
void save_settings(account_settings* settings);
// One invitation mail into the outbox for each selected contact.
void send_invitations(contact_selection* selection);
