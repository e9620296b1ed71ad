#pragma once

// The server URL of a socket session: host, port and path, parsed from
// "http://host[:port][/path]" when a session starts and again before every
// message (a RespURI may have moved the run elsewhere).

#include <cstdint>

// Results of wsync_url_parse.
constexpr int WSYNC_URL_CHANGED = 0;  // host or port differ from before
constexpr int WSYNC_URL_BAD = 5;      // no URL, a host of two characters or less, a bad port
constexpr int WSYNC_URL_NO_MEMORY = 6;
constexpr int WSYNC_URL_UNCHANGED = 29;  // same host (case-insensitively) and port

constexpr std::uint16_t WSYNC_DEFAULT_PORT = 80;

struct wsync_url {
  char* host = nullptr;  // zero-terminated, or null before the first parse
  std::uint32_t host_capacity = 0;
  char* path = nullptr;  // zero-terminated, "/" at least
  std::uint32_t path_capacity = 0;
  std::uint16_t port = WSYNC_DEFAULT_PORT;

  wsync_url() = default;
  ~wsync_url();
  wsync_url(const wsync_url&) = delete;
  wsync_url& operator=(const wsync_url&) = delete;
};

// Parses `text` into `url`. A leading "http://" (any case) is skipped; the
// host runs to the first ':' or '/' or the end and must be longer than two
// characters; ':' and a decimal number give the port (0 means 80, more than
// 65535 is a bad URL), otherwise the port is 80; the path is the rest, or
// "/" when nothing is left. The host is replaced only when it differs; the
// path always is. A bad URL leaves the record as it was.
int wsync_url_parse(wsync_url* url, const char* text);
