// The web host the windows talk to: "host[:port]" read from QM_WEB_HOST at
// run time, a malformed value ignored in favour of the build's host.

#include "web_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "qm_service_hosts.h"

namespace qm::ui {
namespace {

// Each row runs through parse_web_host, and a refused row stops at the has_value check, so its
// host and port are never read. The rows pin the rules: a missing port means 80, leading zeros are
// read as a number ("00080" gives 80), the port must lie in 1..65535, and any @, /, space, control
// byte, bracket, second colon or non-ASCII byte refuses the whole value.
TEST(WebHost, ParsesHostAndPortOrRefuses) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  const Case table[] = {
      {"127.0.0.1:45678", true, "127.0.0.1", 45678},
      {"web-1.example.com", true, "web-1.example.com", 80},
      {"localhost:1", true, "localhost", 1},
      {"LOCALHOST:65535", true, "LOCALHOST", 65535},
      {"localhost:00080", true, "localhost", 80},
      {"", false, "", 0},
      {":8080", false, "", 0},
      {"localhost:", false, "", 0},
      {"localhost:0", false, "", 0},
      {"localhost:65536", false, "", 0},
      {"localhost:123456", false, "", 0},
      {"localhost:80a", false, "", 0},
      {"localhost:-1", false, "", 0},
      {"host:80:81", false, "", 0},
      {"user@host", false, "", 0},
      {"host/path", false, "", 0},
      {"host name", false, "", 0},
      {"host\r\nX: 1", false, "", 0},
      {"[::1]:80", false, "", 0},
      {"h\xc3\xa9st", false, "", 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.text);
    const std::optional<web_host_address> address = parse_web_host(c.text);
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
  // The host itself may be at most 253 characters: 253 'a's pass and 254 are refused.
  EXPECT_FALSE(parse_web_host(std::string(254, 'a')).has_value());
  EXPECT_TRUE(parse_web_host(std::string(253, 'a')).has_value());
}

TEST(WebHost, AuthorityNamesThePortUnlessItIs80) {
  EXPECT_EQ((web_host_address{"example.com", 80}.authority()), "example.com");
  EXPECT_EQ((web_host_address{"127.0.0.1", 8081}.authority()), "127.0.0.1:8081");
}

class WebHostEnvironment : public ::testing::Test {
 protected:
  // Clearing the variable after each test keeps a value set here from reaching later tests, which
  // then see the build's host.
  void TearDown() override { unsetenv("QM_WEB_HOST"); }
};

TEST_F(WebHostEnvironment, WellFormedValueReplacesTheBuildHost) {
  setenv("QM_WEB_HOST", "127.0.0.1:40123", 1);
  const web_host_address address = web_host();
  EXPECT_EQ(address.host, "127.0.0.1");
  EXPECT_EQ(address.port, 40123);
}

TEST_F(WebHostEnvironment, UnsetOrMalformedValueLeavesTheBuildHost) {
  // QM_WEB_HOST here is the build's value from qm_service_hosts.h; parsing it gives the address
  // that an unset or refused run-time value must fall back to.
  const std::optional<web_host_address> built = parse_web_host(QM_WEB_HOST);
  ASSERT_TRUE(built.has_value());
  for (const char* value : {static_cast<const char*>(nullptr), "", "evil.host/x", "127.0.0.1:0"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) {
      setenv("QM_WEB_HOST", value, 1);
    } else {
      unsetenv("QM_WEB_HOST");
    }
    const web_host_address address = web_host();
    EXPECT_EQ(address.host, built->host);
    EXPECT_EQ(address.port, built->port);
  }
}

}  // namespace
}  // namespace qm::ui
