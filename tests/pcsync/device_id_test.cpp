#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device_id.h"
#include "registry_fixture.h"
#include "temp_dir.h"

namespace {

using qm::test::CleanProfile;
using qm::test::ReadValue;

FILE* StartPrintingDeviceId() {
  const std::string program = (qm::test::BinDir() / "testlib" / "qm_print_device_id").string();
  return popen(("'" + program + "'").c_str(), "r");
}

std::string ReadDeviceId(FILE* pipe) {
  if (!pipe) return "popen failed";
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string id = got ? line : "";
  if (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

std::string DeviceIdOfAnotherProcess() { return ReadDeviceId(StartPrintingDeviceId()); }

bool IsLowercaseHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(CleanProfile, DeviceIdIsMadeOnceAndStored) {
  const std::string first = device_id();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(IsLowercaseHex(first)) << first;
  EXPECT_EQ(device_id(), first);
  // The GUID's bytes in memory order: Data3 is little-endian, so its version
  // nibble 4 is the first digit of the eighth byte; the variant bits open
  // the ninth.
  EXPECT_EQ(first[14], '4') << first;
  EXPECT_NE(std::string("89ab").find(first[16]), std::string::npos) << first;
  const auto stored = ReadValue(HKEY_CURRENT_USER, "Software\\Qumo", "IMEI");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, REG_SZ);
  EXPECT_EQ(stored->bytes.substr(0, 32), first);
}

TEST_F(CleanProfile, DeviceIdIsTheSameInEveryProcess) {
  const std::string made_by_child = DeviceIdOfAnotherProcess();
  ASSERT_EQ(made_by_child.size(), 32u) << made_by_child;
  EXPECT_EQ(device_id(), made_by_child);
  EXPECT_EQ(DeviceIdOfAnotherProcess(), made_by_child);
}

TEST_F(CleanProfile, ProcessesStartingTogetherAgreeOnOneIdentifier) {
  FILE* pipes[4];
  for (FILE*& pipe : pipes) pipe = StartPrintingDeviceId();
  std::string ids[4];
  for (int i = 0; i < 4; ++i) ids[i] = ReadDeviceId(pipes[i]);
  EXPECT_EQ(ids[0].size(), 32u) << ids[0];
  for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(device_id(), ids[0]);
}

TEST_F(CleanProfile, AnExistingIdentifierIsKeptAndAnEmptyOneReplaced) {
  qm::test::WriteValue(HKEY_CURRENT_USER, "Software\\Qumo", "IMEI", REG_SZ, "356938035643809");
  EXPECT_EQ(device_id(), "356938035643809");
  qm::test::WriteValue(HKEY_CURRENT_USER, "Software\\Qumo", "IMEI", REG_SZ, "");
  EXPECT_EQ(device_id().size(), 32u);
}

}  // namespace
