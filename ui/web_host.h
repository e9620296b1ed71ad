#pragma once

// The service's web host the user-interface library talks to: the build's
// QM_WEB_HOST, unless the environment variable QM_WEB_HOST names another
// well-formed "host[:port]" (tests and scripts point the windows at a
// service on a port of their own that way). A malformed value is ignored.

#include <optional>
#include <string>
#include <string_view>

namespace qm::ui {

struct web_host_address {
  std::string host;  // letters, digits, dots and hyphens
  int port = 80;     // 1..65535; 80 when the text names none
  // "host" or "host:port" as a Host header and URLs name it (no port when 80).
  std::string authority() const;
};

// Parses "host[:port]": a host of letters, digits, dots and hyphens (at most
// 253 characters) and an optional decimal port 1..65535. Anything else,
// including an empty host or an empty port, yields nothing.
std::optional<web_host_address> parse_web_host(std::string_view text);

// The environment's QM_WEB_HOST when set and well-formed, else the build's.
web_host_address web_host();

}  // namespace qm::ui
