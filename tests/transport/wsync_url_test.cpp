#include "wsync_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
  const char* text;
  int result;
  const char* host;
  unsigned port;
  const char* path;
};

TEST(WsyncUrl, ParsesHostPortAndPath) {
  const UrlCase cases[] = {
      {"http://sync.example.com/sync", WSYNC_URL_CHANGED, "sync.example.com", 80, "/sync"},
      {"HTTP://sync.example.com:8080/sync/x?y=1", WSYNC_URL_CHANGED, "sync.example.com", 8080,
       "/sync/x?y=1"},
      {"hTtP://127.0.0.1:0/a", WSYNC_URL_CHANGED, "127.0.0.1", 80, "/a"},
      {"sync.example.com", WSYNC_URL_CHANGED, "sync.example.com", 80, "/"},
      {"http://abc:65535", WSYNC_URL_CHANGED, "abc", 65535, "/"},
      {"http://abc:/p", WSYNC_URL_CHANGED, "abc", 80, "/p"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    wsync_url url;
    EXPECT_EQ(wsync_url_parse(&url, c.text), c.result);
    EXPECT_STREQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_STREQ(url.path, c.path);
  }
}

TEST(WsyncUrl, RefusesShortHostsBadPortsAndNoUrl) {
  const char* bad[] = {"http://ab/sync",
                       "ab",
                       "http://",
                       "",
                       "http://:80/x",
                       "http://abc:65536/x",
                       "http://abc:99999999999999999999/x"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    wsync_url url;
    ASSERT_EQ(wsync_url_parse(&url, "http://kept.example.com:81/kept"), WSYNC_URL_CHANGED);
    EXPECT_EQ(wsync_url_parse(&url, text), WSYNC_URL_BAD);
    EXPECT_STREQ(url.host, "kept.example.com");
    EXPECT_EQ(url.port, 81);
    EXPECT_STREQ(url.path, "/kept");
  }
  wsync_url url;
  EXPECT_EQ(wsync_url_parse(&url, nullptr), WSYNC_URL_BAD);
}

TEST(WsyncUrl, TellsWhetherHostOrPortChanged) {
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, "http://Sync.Example.com:8080/a"), WSYNC_URL_CHANGED);
  // Same host in another case, new path: unchanged, and the stored host
  // keeps its spelling.
  EXPECT_EQ(wsync_url_parse(&url, "http://sync.example.COM:8080/b"), WSYNC_URL_UNCHANGED);
  EXPECT_STREQ(url.host, "Sync.Example.com");
  EXPECT_STREQ(url.path, "/b");
  EXPECT_EQ(wsync_url_parse(&url, "http://sync.example.com:8081/b"), WSYNC_URL_CHANGED);
  EXPECT_EQ(url.port, 8081);
  EXPECT_EQ(wsync_url_parse(&url, "http://sync.example.co:8081/b"), WSYNC_URL_CHANGED);
  EXPECT_STREQ(url.host, "sync.example.co");
  EXPECT_EQ(wsync_url_parse(&url, "http://sync.example.co:8081"), WSYNC_URL_UNCHANGED);
  EXPECT_STREQ(url.path, "/");
}

TEST(WsyncUrl, LongHostsAndPathsGrowTheBuffers) {
  const std::string host(300, 'h');
  const std::string path = "/" + std::string(2000, 'p');
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, ("http://" + host + ":81" + path).c_str()), WSYNC_URL_CHANGED);
  EXPECT_EQ(url.host, host);
  EXPECT_EQ(url.path, path);
  EXPECT_GE(url.host_capacity, host.size() + 1);
  EXPECT_GE(url.path_capacity, path.size() + 1);
}

}  // namespace
