#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "registry_fixture.h"
#include "win32/version.h"
#include "windows_version.h"

namespace {

constexpr char kProductOptions[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr char kHotfix[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

struct Reported {
  DWORD platform, major, minor;
  const char* service_pack;
  BYTE product_type;
  WORD suite;
};

OSVERSIONINFOEXA Record(const Reported& r) {
  OSVERSIONINFOEXA v{};
  v.dwPlatformId = r.platform;
  v.dwMajorVersion = r.major;
  v.dwMinorVersion = r.minor;
  std::strncpy(v.szCSDVersion, r.service_pack, sizeof v.szCSDVersion - 1);
  v.wProductType = r.product_type;
  v.wSuiteMask = r.suite;
  return v;
}

// Reports one system; `extended` false makes the extended request fail.
class VersionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qm::platform::SetVersionSource({});
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kHotfix);
    qm::test::WriteValue(HKEY_LOCAL_MACHINE, kProductOptions, "ProductType", REG_SZ, "WINNT");
  }
  void Report(const Reported& r, bool extended = true) {
    qm::platform::SetVersionSource([record = Record(r), extended](bool ask_extended, OSVERSIONINFOEXA& out) {
      if (ask_extended && !extended) return false;
      out = record;
      return true;
    });
  }
};

constexpr DWORD NT = VER_PLATFORM_WIN32_NT;
constexpr DWORD W9X = VER_PLATFORM_WIN32_WINDOWS;
constexpr BYTE WS = VER_NT_WORKSTATION;
constexpr BYTE SRV = VER_NT_SERVER;
constexpr BYTE DC = VER_NT_DOMAIN_CONTROLLER;

TEST_F(VersionTest, EveryRowFromTheExtendedRecord) {
  const struct {
    Reported system;
    const char* text;
  } cases[] = {
      {{NT, 5, 1, "Service Pack 2", WS, 0x0100}, "Microsoft Windows XP Professional"},
      {{NT, 5, 1, "", WS, 0x0200}, "Microsoft Windows XP Home Edition"},
      {{NT, 5, 0, "", WS, 0}, "Microsoft Windows 2000 Professional"},
      {{NT, 4, 0, "", WS, 0}, "Microsoft Windows NT Workstation 4.0"},
      {{NT, 5, 2, "", SRV, 0x0080}, "Microsoft Windows Server 2003 Datacenter Edition"},
      {{NT, 5, 2, "", SRV, 0x0002}, "Microsoft Windows Server 2003 Enterprise Edition"},
      {{NT, 5, 2, "", DC, 0x0400}, "Microsoft Windows Server 2003 Web Edition"},
      {{NT, 5, 2, "", SRV, 0x0410}, "Microsoft Windows Server 2003 Standard Edition"},
      {{NT, 5, 2, "", SRV, 0}, "Microsoft Windows Server 2003 Standard Edition"},
      {{NT, 5, 0, "", SRV, 0x0080}, "Microsoft Windows 2000 Datacenter Server "},
      {{NT, 5, 0, "", DC, 0x0002}, "Microsoft Windows 2000 Advanced Server"},
      {{NT, 5, 0, "", SRV, 0}, "Microsoft Windows 2000 Server"},
      {{NT, 4, 0, "", SRV, 0}, "Microsoft Windows NT Server 4.0"},
      {{NT, 4, 0, "", SRV, 0x0002}, "Microsoft Windows NT Server 4.0, Enterprise Edition"},
      {{NT, 4, 0, "Service Pack 6", WS, 0}, "Microsoft Windows NT Workstation 4.0"},
      {{W9X, 4, 0, " B", 0, 0}, "Microsoft Windows 95 OSR2"},
      {{W9X, 4, 0, " C", 0, 0}, "Microsoft Windows 95 OSR2"},
      {{W9X, 4, 0, " A", 0, 0}, "Microsoft Windows 95 "},
      {{W9X, 4, 10, " A", 0, 0}, "Microsoft Windows 98 SE"},
      {{W9X, 4, 10, "", 0, 0}, "Microsoft Windows 98 "},
      {{W9X, 4, 90, "", 0, 0}, "Microsoft Windows Millennium Edition "},
      {{VER_PLATFORM_WIN32s, 3, 10, "", 0, 0}, "Microsoft Win32s "},
  };
  for (const auto& c : cases) {
    Report(c.system);
    EXPECT_EQ(windows_version(), c.text);
  }
}

TEST_F(VersionTest, ServicePack6aNeedsTheHotfixKey) {
  qm::test::CreateKey(HKEY_LOCAL_MACHINE, kHotfix);
  Report({NT, 4, 0, "Service Pack 6", WS, 0});
  EXPECT_EQ(windows_version(), "Microsoft Windows NT Workstation 4.0Service Pack 6a");
  Report({NT, 4, 0, "Service Pack 5", WS, 0});
  EXPECT_EQ(windows_version(), "Microsoft Windows NT Workstation 4.0");
  Report({NT, 5, 1, "Service Pack 6", WS, 0});
  EXPECT_EQ(windows_version(), "Microsoft Windows XP Professional");
}

TEST_F(VersionTest, WithoutTheExtendedRecordTheProductTypeDecides) {
  const struct {
    const char* product_type;
    const char* edition;
  } cases[] = {{"WINNT", "Workstation"}, {"LanmanNT", "Server"}, {"servernt", "Advanced Server"}, {"OTHER", ""}};
  for (const auto& c : cases) {
    qm::test::WriteValue(HKEY_LOCAL_MACHINE, kProductOptions, "ProductType", REG_SZ, c.product_type);
    Report({NT, 5, 1, "Service Pack 2", WS, 0x0200}, false);
    EXPECT_EQ(windows_version(), std::string("Microsoft Windows XP ") + c.edition) << c.product_type;
  }
  qm::test::CreateKey(HKEY_LOCAL_MACHINE, kHotfix);
  qm::test::WriteValue(HKEY_LOCAL_MACHINE, kProductOptions, "ProductType", REG_SZ, "WINNT");
  Report({NT, 4, 0, "Service Pack 6", WS, 0}, false);
  EXPECT_EQ(windows_version(), "Microsoft Windows NT WorkstationService Pack 6a");
}

TEST_F(VersionTest, NoProductTypeOrNoRecordGivesNothing) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductOptions, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "ProductType");
  RegCloseKey(key);
  Report({NT, 5, 1, "", WS, 0}, false);
  EXPECT_EQ(windows_version(), "");
  Report({W9X, 4, 10, " A", 0, 0}, false);  // the product type matters only on NT
  EXPECT_EQ(windows_version(), "Microsoft Windows 98 SE");
  qm::platform::SetVersionSource([](bool, OSVERSIONINFOEXA&) { return false; });
  EXPECT_EQ(windows_version(), "");
}

TEST_F(VersionTest, TheDefaultSystemIsWindowsXpProfessional) {
  qm::platform::SetVersionSource({});
  EXPECT_EQ(windows_version(), "Microsoft Windows XP Professional");
}

}  // namespace
