#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win32/version.h"

namespace {

using qm::platform::VersionSource;

class VersionTest : public testing::Test {
 protected:
  void TearDown() override { qm::platform::SetVersionSource({}); }
};

OSVERSIONINFOEXA Record(DWORD platform, DWORD major, DWORD minor, const char* servicePack,
                        BYTE productType = 0, WORD suite = 0) {
  OSVERSIONINFOEXA r{};
  r.dwPlatformId = platform;
  r.dwMajorVersion = major;
  r.dwMinorVersion = minor;
  std::strncpy(r.szCSDVersion, servicePack, sizeof r.szCSDVersion - 1);
  r.wProductType = productType;
  r.wSuiteMask = suite;
  return r;
}

// Answers with `record`, failing the extended and/or the basic request, and
// notes which kinds of request arrived.
VersionSource Answering(OSVERSIONINFOEXA record, bool extended_ok, bool basic_ok, std::vector<bool>* asked) {
  return [=](bool extended, OSVERSIONINFOEXA& out) {
    if (asked) asked->push_back(extended);
    if (extended ? !extended_ok : !basic_ok) return false;
    out = record;
    return true;
  };
}

// The way the product asks: the extended record first, the basic one when
// that fails.
enum class Got { kExtended, kBasic, kNothing };
Got AskLikeTheProduct(OSVERSIONINFOEXA& info) {
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return Got::kExtended;
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return Got::kBasic;
  return Got::kNothing;
}

TEST_F(VersionTest, DefaultIsWindowsXpProfessionalServicePack2) {
  OSVERSIONINFOEXA info;
  ASSERT_EQ(AskLikeTheProduct(info), Got::kExtended);
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXA));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
  EXPECT_EQ(info.wServicePackMajor, 2);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(info.wSuiteMask & VER_SUITE_PERSONAL, 0);  // Professional, not Home
}

TEST_F(VersionTest, BasicRequestWritesOnlyTheBasicRecord) {
  OSVERSIONINFOEXA info;
  std::memset(&info, 0xAB, sizeof info);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
  EXPECT_EQ(info.wServicePackMajor, 0xABAB);
  EXPECT_EQ(info.wProductType, 0xAB);
}

TEST_F(VersionTest, InjectedRecordsReachTheCallerByTheRequestedKind) {
  struct Case {
    OSVERSIONINFOEXA record;
    bool extended_ok;
    bool basic_ok;
    Got expected;
    std::vector<bool> asked;
  };
  const Case cases[] = {
      // Windows Server 2003 Enterprise: the extended record with suite bits.
      {Record(VER_PLATFORM_WIN32_NT, 5, 2, "", VER_NT_SERVER, VER_SUITE_ENTERPRISE),
       true,
       true,
       Got::kExtended,
       {true}},
      // Windows 98 SE answers only the basic request.
      {Record(VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A "), false, true, Got::kBasic, {true, false}},
      // NT 4.0 before Service Pack 6 has no extended record either.
      {Record(VER_PLATFORM_WIN32_NT, 4, 0, "Service Pack 5"), false, true, Got::kBasic, {true, false}},
      {Record(VER_PLATFORM_WIN32s, 3, 10, ""), false, false, Got::kNothing, {true, false}},
  };
  for (const auto& c : cases) {
    std::vector<bool> asked;
    qm::platform::SetVersionSource(Answering(c.record, c.extended_ok, c.basic_ok, &asked));
    OSVERSIONINFOEXA info;
    ASSERT_EQ(AskLikeTheProduct(info), c.expected);
    EXPECT_EQ(asked, c.asked);
    if (c.expected == Got::kNothing) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
      continue;
    }
    EXPECT_EQ(info.dwPlatformId, c.record.dwPlatformId);
    EXPECT_EQ(info.dwMajorVersion, c.record.dwMajorVersion);
    EXPECT_EQ(info.dwMinorVersion, c.record.dwMinorVersion);
    EXPECT_STREQ(info.szCSDVersion, c.record.szCSDVersion);
    if (c.expected == Got::kExtended) {
      EXPECT_EQ(info.wProductType, c.record.wProductType);
      EXPECT_EQ(info.wSuiteMask, c.record.wSuiteMask);
    } else {
      EXPECT_EQ(info.wProductType, 0);  // left as the caller zeroed it
    }
  }
}

TEST_F(VersionTest, WrongSizeIsRefusedWithoutAskingTheSource) {
  std::vector<bool> asked;
  qm::platform::SetVersionSource(Answering(qm::platform::DefaultVersionRecord(), true, true, &asked));
  OSVERSIONINFOEXA info{};
  for (DWORD size : {0u, 147u, 152u, 157u}) {
    info.dwOSVersionInfoSize = size;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(VersionTest, ServicePackTextIsAlwaysTerminated) {
  OSVERSIONINFOEXA full = qm::platform::DefaultVersionRecord();
  std::memset(full.szCSDVersion, 'x', sizeof full.szCSDVersion);
  qm::platform::SetVersionSource(Answering(full, true, true, nullptr));
  OSVERSIONINFOEXA info;
  ASSERT_EQ(AskLikeTheProduct(info), Got::kExtended);
  EXPECT_EQ(std::strlen(info.szCSDVersion), sizeof info.szCSDVersion - 1);
}

TEST_F(VersionTest, ReplacingReturnsThePreviousSourceAndEmptyRestoresTheDefault) {
  EXPECT_FALSE(qm::platform::SetVersionSource(Answering({}, false, false, nullptr)));
  OSVERSIONINFOEXA info;
  EXPECT_EQ(AskLikeTheProduct(info), Got::kNothing);
  EXPECT_TRUE(qm::platform::SetVersionSource({}));
  ASSERT_EQ(AskLikeTheProduct(info), Got::kExtended);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
}

}  // namespace
