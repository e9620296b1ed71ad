#pragma once

// The registry values the installer writes and removes.

#include <string>

namespace qm::setup {

// The options under HKCU "Software\Qumo\Office Outlook" with the folder's
// paths; "SendContact" only when it does not exist yet.
bool write_options(const std::string& folder);
// The uninstall entry under HKLM, naming the uninstaller copied into `folder`.
bool write_uninstall_entry(const std::string& folder);
// The mail client's add-in key (HKCU) and the add-in's COM keys (HKCR) with
// the module's path in `folder`. Keys that cannot be created are skipped.
void write_addin_registration(const std::string& folder);
// Removes the add-in key and the COM keys that write_addin_registration wrote.
void remove_addin_registration();

}  // namespace qm::setup
