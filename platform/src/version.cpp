#include "win32/version.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

std::mutex g_mutex;
qm::platform::VersionSource g_source;

// The record is written through raw bytes: callers pass an extended
// structure through a pointer to the basic one, as the Windows pattern goes.
BOOL Fill(void* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = 0;
  std::memcpy(&size, info, sizeof size);
  const bool extended = size == sizeof(OSVERSIONINFOEXA);
  if (!extended && size != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }

  qm::platform::VersionSource source;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    source = g_source;
  }
  OSVERSIONINFOEXA record{};
  if (source) {
    if (!source(extended, record)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
  } else {
    record = qm::platform::DefaultVersionRecord();
  }
  record.dwOSVersionInfoSize = size;
  record.szCSDVersion[sizeof record.szCSDVersion - 1] = '\0';
  std::memcpy(info, &record, size);
  return TRUE;
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) { return Fill(info); }

BOOL GetVersionExA(LPOSVERSIONINFOEXA info) { return Fill(info); }

namespace qm::platform {

VersionSource SetVersionSource(VersionSource source) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_source, std::move(source));
}

OSVERSIONINFOEXA DefaultVersionRecord() {
  OSVERSIONINFOEXA record{};
  record.dwOSVersionInfoSize = sizeof record;
  record.dwMajorVersion = 5;
  record.dwMinorVersion = 1;
  record.dwBuildNumber = 2600;
  record.dwPlatformId = VER_PLATFORM_WIN32_NT;
  static constexpr char kServicePack[] = "Service Pack 2";
  std::memcpy(record.szCSDVersion, kServicePack, sizeof kServicePack);
  record.wServicePackMajor = 2;
  record.wServicePackMinor = 0;
  record.wSuiteMask = VER_SUITE_SINGLEUSERTS;
  record.wProductType = VER_NT_WORKSTATION;
  return record;
}

}  // namespace qm::platform
