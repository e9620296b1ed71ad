#include "last_sync_time.h"

#include <cstdio>

#include "registry_value.h"

using namespace qm::pcsync;

std::string format_last_sync_time(const SYSTEMTIME& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute);
  return text;
}

bool set_last_sync_time(const char* text) {
  std::string value;
  if (text) {
    value = text;
  } else {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    value = format_last_sync_time(now);
  }
  registry_key key;
  return key.open(HKEY_CURRENT_USER, kOptionsKey, KEY_SET_VALUE) && write_string(key.get(), "LastSyncTime", value);
}
