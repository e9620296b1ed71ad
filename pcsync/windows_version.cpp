#include "windows_version.h"

#include <strings.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "registry_value.h"
#include "win32/version.h"

using namespace qm::pcsync;

namespace {

constexpr char kProductOptionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr char kHotfixQ246009Key[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

std::string_view product_name(const OSVERSIONINFOEXA& v) {
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return "Microsoft Win32s";
    case VER_PLATFORM_WIN32_WINDOWS:
      if (v.dwMajorVersion != 4) return {};
      if (v.dwMinorVersion == 0) return "Microsoft Windows 95";
      if (v.dwMinorVersion == 10) return "Microsoft Windows 98";
      if (v.dwMinorVersion == 90) return "Microsoft Windows Millennium Edition";
      return {};
    case VER_PLATFORM_WIN32_NT:
      if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2) return "Microsoft Windows Server 2003";
      if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) return "Microsoft Windows XP";
      if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return "Microsoft Windows 2000";
      if (v.dwMajorVersion <= 4) return "Microsoft Windows NT";
      return {};
    default:
      return {};
  }
}

// The 9x editions hang on the second character of the service-pack text.
std::string_view windows_9x_edition(const OSVERSIONINFOEXA& v) {
  if (v.dwMajorVersion != 4) return {};
  const char mark = v.szCSDVersion[1];
  if (v.dwMinorVersion == 0 && (mark == 'B' || mark == 'C')) return "OSR2";
  if (v.dwMinorVersion == 10 && mark == 'A') return "SE";
  return {};
}

std::string_view nt_edition_from_record(const OSVERSIONINFOEXA& v) {
  const WORD suite = v.wSuiteMask;
  if (v.wProductType == VER_NT_WORKSTATION) {
    if (v.dwMajorVersion == 4) return "Workstation 4.0";
    return (suite & VER_SUITE_PERSONAL) ? "Home Edition" : "Professional";
  }
  if (v.wProductType != VER_NT_SERVER && v.wProductType != VER_NT_DOMAIN_CONTROLLER) return {};
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2) {
    if (suite & VER_SUITE_DATACENTER) return "Datacenter Edition";
    if (suite & VER_SUITE_ENTERPRISE) return "Enterprise Edition";
    if (suite == VER_SUITE_BLADE) return "Web Edition";
    return "Standard Edition";
  }
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) {
    if (suite & VER_SUITE_DATACENTER) return "Datacenter Server ";
    if (suite & VER_SUITE_ENTERPRISE) return "Advanced Server";
    return "Server";
  }
  return (suite & VER_SUITE_ENTERPRISE) ? "Server 4.0, Enterprise Edition" : "Server 4.0";
}

// From "ProductType" under ProductOptions; nothing when it cannot be read.
std::optional<std::string_view> nt_edition_from_product_type() {
  registry_key key;
  if (!key.open(HKEY_LOCAL_MACHINE, kProductOptionsKey, KEY_QUERY_VALUE)) return std::nullopt;
  const std::optional<std::string> type = read_string(key.get(), "ProductType");
  if (!type) return std::nullopt;
  if (strcasecmp(type->c_str(), "WINNT") == 0) return "Workstation";
  if (strcasecmp(type->c_str(), "LANMANNT") == 0) return "Server";
  if (strcasecmp(type->c_str(), "SERVERNT") == 0) return "Advanced Server";
  return std::string_view();
}

bool hotfix_q246009_installed() {
  registry_key key;
  return key.open(HKEY_LOCAL_MACHINE, kHotfixQ246009Key, KEY_QUERY_VALUE);
}

}  // namespace

std::string windows_version() {
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  bool extended = GetVersionExA(&v) != FALSE;
  if (!extended) {
    OSVERSIONINFOA basic{};
    basic.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(&basic)) return {};
    v = OSVERSIONINFOEXA{};
    v.dwMajorVersion = basic.dwMajorVersion;
    v.dwMinorVersion = basic.dwMinorVersion;
    v.dwBuildNumber = basic.dwBuildNumber;
    v.dwPlatformId = basic.dwPlatformId;
    std::memcpy(v.szCSDVersion, basic.szCSDVersion, sizeof v.szCSDVersion);
  }
  v.szCSDVersion[sizeof v.szCSDVersion - 1] = '\0';

  std::string edition;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    edition = windows_9x_edition(v);
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (extended) {
      edition = nt_edition_from_record(v);
    } else {
      const std::optional<std::string_view> from_registry = nt_edition_from_product_type();
      if (!from_registry) return {};
      edition = *from_registry;
    }
    if (v.dwMajorVersion == 4 && std::strcmp(v.szCSDVersion, "Service Pack 6") == 0 && hotfix_q246009_installed())
      edition += "Service Pack 6a";
  }
  std::string text(product_name(v));
  text += ' ';
  text += edition;
  return text;
}
