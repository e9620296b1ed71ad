#include "wsync_debug.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "wbxml_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WsyncDebugTest, OffUnlessTheVariableIsOne) {
  unsetenv("QM_SYNC_DEBUG");
  EXPECT_FALSE(wsync_debug_enabled());
  setenv("QM_SYNC_DEBUG", "0", 1);
  EXPECT_FALSE(wsync_debug_enabled());
  setenv("QM_SYNC_DEBUG", "true", 1);
  EXPECT_FALSE(wsync_debug_enabled());
  setenv("QM_SYNC_DEBUG", "1", 1);
  EXPECT_TRUE(wsync_debug_enabled());
  unsetenv("QM_SYNC_DEBUG");
}

TEST(WsyncDebugTest, NoDumpFileWithoutDebugging) {
  unsetenv("QM_SYNC_DEBUG");
  qm::test::TempDir dir;
  wsync_debug_file file;
  EXPECT_FALSE(file.open((dir / "debug.wbxml").c_str()));
  file.append(reinterpret_cast<const unsigned char*>("abc"), 3);
  EXPECT_FALSE(fs::exists(dir / "debug.wbxml"));
}

TEST(WsyncDebugTest, DumpFileIsOwnerOnlyAndHoldsLengthPrefixedRecords) {
  setenv("QM_SYNC_DEBUG", "1", 1);
  qm::test::TempDir dir;
  const fs::path path = dir / "debug.wbxml";
  {
    std::ofstream old(path);
    old << "old content";
  }
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  {
    wsync_debug_file file;
    ASSERT_TRUE(file.open(path.c_str()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    file.append(reinterpret_cast<const unsigned char*>("abc"), 3);
    const std::string big(200, 'x');
    file.append(reinterpret_cast<const unsigned char*>(big.data()), 200);
  }
  const std::string dump = contents(path);
  ASSERT_EQ(dump.size(), 6u + 3u + 6u + 200u);
  EXPECT_EQ(qm::test::to_hex(reinterpret_cast<const unsigned char*>(dump.data()), 9),
            "03 00 00 00 00 00 61 62 63");
  EXPECT_EQ(qm::test::to_hex(reinterpret_cast<const unsigned char*>(dump.data()) + 9, 6),
            "81 48 00 00 00 00");
  unsetenv("QM_SYNC_DEBUG");
}

TEST(WsyncDebugTest, DefaultNameIsInTheCurrentFolder) {
  EXPECT_STREQ(wsync_debug_file::kDefaultName, "debug.wbxml");
}

}  // namespace
