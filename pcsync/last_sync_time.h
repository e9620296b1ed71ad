#pragma once

#include <string>

#include "win32/thread.h"

// "LastSyncTime" as the run drivers write it: year/month/day hour:minute:,
// each number without leading zeros ("2008/3/5 9:7:").
std::string format_last_sync_time(const SYSTEMTIME& time);

// Writes "LastSyncTime" under the options key: the given text, or with none
// the current local time in the form above. False when the key does not
// exist or the value cannot be written.
bool set_last_sync_time(const char* text = nullptr);
