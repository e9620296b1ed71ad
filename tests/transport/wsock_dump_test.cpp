#include "wsock_dump.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

namespace {

class ScopedDebug {
 public:
  explicit ScopedDebug(const char* value) {
    if (value != nullptr) {
      setenv("QM_SYNC_DEBUG", value, 1);
    } else {
      unsetenv("QM_SYNC_DEBUG");
    }
  }
  ~ScopedDebug() { unsetenv("QM_SYNC_DEBUG"); }
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WsockDump, RecordsAreLittleEndianLengthsAndBytesInAnOwnerOnlyFile) {
  const ScopedDebug debug("1");
  qm::test::TempDir dir;
  const auto path = dir / wsock_dump_file::kDefaultName;
  {
    std::ofstream old(path);
    old << "old content";
  }
  std::filesystem::permissions(path, std::filesystem::perms::all);
  wsock_dump_file dump;
  ASSERT_TRUE(dump.open(path.c_str()));
  const std::string big(0x0102, 'b');
  dump.append(reinterpret_cast<const unsigned char*>("abc"), 3);
  dump.append(reinterpret_cast<const unsigned char*>("ignored"), 0);
  dump.append(reinterpret_cast<const unsigned char*>(big.data()), 0x0102);
  dump.close();
  EXPECT_EQ(ReadAll(path), std::string("\x03\x00\x00\x00"
                                       "abc",
                                       7) +
                               std::string("\x02\x01\x00\x00", 4) + big);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WsockDump, NothingIsWrittenUnlessDebuggingIsOn) {
  for (const char* value : {static_cast<const char*>(nullptr), "0", "yes"}) {
    const ScopedDebug debug(value);
    qm::test::TempDir dir;
    const auto path = dir / wsock_dump_file::kDefaultName;
    wsock_dump_file dump;
    EXPECT_FALSE(dump.open(path.c_str()));
    dump.append(reinterpret_cast<const unsigned char*>("abc"), 3);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
