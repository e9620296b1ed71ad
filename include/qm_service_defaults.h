#pragma once

// Where a fresh install synchronises: the default synchronisation URL and
// the server port that goes with it, both from the build's host constants.

#include <cstdint>
#include <string_view>

#include "qm_service_hosts.h"

inline constexpr char kQmDefaultSyncUrl[] = "http://" QM_SYNC_HOST "/sync";

// The port a "host[:port]" text names: the decimal number after the last
// ":", or 80 (plain HTTP) when there is none or it is not a port 1..65535.
constexpr std::uint32_t qm_port_of_host(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == host.size()) return 80;
  std::uint32_t port = 0;
  for (char c : host.substr(colon + 1)) {
    if (c < '0' || c > '9') return 80;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return 80;
  }
  return port == 0 ? 80 : port;
}

// The port of the default URL: the one its sync host names, else 80.
inline constexpr std::uint32_t kQmDefaultSyncPort = qm_port_of_host(QM_SYNC_HOST);
