#pragma once

// The current settings record: the add-in's record last handed over with
// the wizard or the settings window. The settings dialog's "Save and Exit"
// writes into it; null until a record was handed over.

#include "qm_settings_record.h"

namespace qm::ui {

account_settings* current_settings();
void set_current_settings(account_settings* record);

}  // namespace qm::ui
