#pragma once

#include <string>

// The folder of the sync log: "Qumo_Sync" in the user's documents folder
// (Shell Folders "Personal"); without that value, in the XDG documents
// folder when it exists, else in the home folder. The folder is created
// when missing.
std::string sync_log_folder();

// The sync log file in that folder: ".../Qumo_Sync/sync.log".
std::string sync_log_path();
