#pragma once

// Loading and storing the account settings record in the registry
// (HKEY_CURRENT_USER\Software\Qumo\Office Outlook).

#include "qm_settings_record.h"

namespace qm::pcsync {

inline constexpr char kDefaultContactsDatabase[] = "cont";
inline constexpr char kDefaultCalendarDatabase[] = "cal";
inline constexpr char kDefaultTasksDatabase[] = "task";
inline constexpr std::uint32_t kDefaultSyncMode = 200;

}  // namespace qm::pcsync

// Fills the record from the registry. Without the key or its "AutoSave"
// value the defaults apply and the account (user, password) is left as it
// was. Always returns true.
bool load_settings(account_settings& settings);

// Writes "AutoSave" and, when it is set, the account, address, port,
// database names and store flags. Returns false when the key does not
// exist (it is not created) or a value cannot be written.
bool store_settings(const account_settings& settings);
