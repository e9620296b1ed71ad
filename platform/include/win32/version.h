#pragma once

// The operating-system version record.
//
// The record comes from a replaceable source. The default source reports the
// system the product was made for: Windows XP Professional, Service Pack 2
// (NT 5.1, build 2600, workstation, suite mask VER_SUITE_SINGLEUSERTS).
// Tests install their own source to report any system or to make the calls
// fail.

#include <functional>

#include "win32/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_BLADE = 0x0400;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];  // service-pack text, e.g. "Service Pack 2"
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record whose size the caller put in dwOSVersionInfoSize:
// sizeof(OSVERSIONINFOA) asks for the basic record, sizeof(OSVERSIONINFOEXA)
// for the extended one; any other size fails with ERROR_INSUFFICIENT_BUFFER.
// Only the members of the requested record are written. The second form
// takes the extended structure directly (its size member still decides).
BOOL GetVersionExA(LPOSVERSIONINFOA info);
BOOL GetVersionExA(LPOSVERSIONINFOEXA info);

namespace qm::platform {

// Answers one GetVersionExA call: `extended` tells which record was asked
// for; the source fills `record` (for a basic request only its basic members
// are passed on) and returns false to make the call fail.
using VersionSource = std::function<bool(bool extended, OSVERSIONINFOEXA& record)>;

// Installs `source` for the whole process and returns the one it replaces;
// an empty source restores the default.
VersionSource SetVersionSource(VersionSource source);

// The record the default source reports.
OSVERSIONINFOEXA DefaultVersionRecord();

}  // namespace qm::platform
