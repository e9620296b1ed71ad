/*
 * Parses and formats the "host[:port]" address the windows send requests to. web_host tries the
 * environment's value first, then the build's, through the same parser, and authority turns the
 * result back into text.
 */
#include "web_host.h"

#include <cstdlib>

#include "qm_service_hosts.h"

namespace qm::ui {

std::string web_host_address::authority() const {
  return port == 80 ? host : host + ":" + std::to_string(port);
}

std::optional<web_host_address> parse_web_host(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  // The colon search above splits off the host, so a text with no colon is all host.
  if (host.empty() || host.size() > 253) return std::nullopt;
  for (char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-';
    if (!allowed) return std::nullopt;
  }
  web_host_address address{std::string(host), 80};
  if (colon == std::string_view::npos) return address;
  const std::string_view digits = text.substr(colon + 1);
  // Five digits at most keep the running value within 99999, so the loop below cannot overflow
  // int. "0" or "70000" then fail the range check.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  address.port = port;
  return address;
}

web_host_address web_host() {
  if (const char* value = std::getenv("QM_WEB_HOST")) {
    if (std::optional<web_host_address> address = parse_web_host(value)) return *address;
  }
  if (std::optional<web_host_address> address = parse_web_host(QM_WEB_HOST)) return *address;
  // Reached only when the build's own text does not parse; it is then used as it stands, with port
  // 80.
  return web_host_address{QM_WEB_HOST, 80};
}

}  // namespace qm::ui
