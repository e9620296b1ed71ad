#include "service_log.h"

#include <gtest/gtest.h>

namespace qm::service {
namespace {

TEST(ServiceLogTest, ClientTextIsEscapedAndCut) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"session abc: device phone-1", "session abc: device phone-1"},
      {"dev\x1b[2J\r\nforged line", "dev\\x1b[2J\\x0d\\x0aforged line"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\xe5\x90\x8d", "\xe5\x90\x8d"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_text(c.in), c.out);
  std::string device(1 << 20, 'd');
  std::string line = log_text("session x of device " + device);
  EXPECT_LT(line.size(), kMaxLogText + 40);
  EXPECT_NE(line.find("more bytes)"), std::string::npos);
  EXPECT_NE(line.find(std::to_string(20 + device.size() - kMaxLogText)), std::string::npos) << line.substr(990);
}

}  // namespace
}  // namespace qm::service
