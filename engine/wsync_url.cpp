#include "wsync_url.h"

#include <cstdlib>
#include <cstring>

#include "whttp_text.h"

namespace {

// Copies `length` bytes and a terminator into a buffer that grows as needed.
bool store_text(char** buffer, std::uint32_t* capacity, const char* text, std::size_t length) {
  if (length + 1 > *capacity) {
    if (length + 1 > 0xFFFFFFFFu) return false;
    char* grown = static_cast<char*>(std::realloc(*buffer, length + 1));
    if (grown == nullptr) return false;
    *buffer = grown;
    *capacity = static_cast<std::uint32_t>(length + 1);
  }
  std::memcpy(*buffer, text, length);
  (*buffer)[length] = '\0';
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

wsync_url::~wsync_url() {
  std::free(host);
  std::free(path);
}

int wsync_url_parse(wsync_url* url, const char* text) {
  if (url == nullptr || text == nullptr) return WSYNC_URL_BAD;
  constexpr const char kScheme[] = "http://";
  constexpr std::size_t kSchemeLength = sizeof kScheme - 1;
  if (whttp_equal_nocase(text, kScheme, kSchemeLength)) text += kSchemeLength;

  std::size_t host_length = 0;
  while (text[host_length] != '\0' && text[host_length] != ':' && text[host_length] != '/') {
    ++host_length;
  }
  if (host_length <= 2) return WSYNC_URL_BAD;

  const char* rest = text + host_length;
  std::uint32_t port = WSYNC_DEFAULT_PORT;
  if (rest[0] == ':') {
    ++rest;
    if (is_digit(rest[0])) {
      std::uint64_t value = 0;
      while (is_digit(rest[0])) {
        if (value <= 0xFFFFFFFFu) value = value * 10 + static_cast<std::uint64_t>(rest[0] - '0');
        ++rest;
      }
      if (value > 0xFFFF) return WSYNC_URL_BAD;
      port = value == 0 ? WSYNC_DEFAULT_PORT : static_cast<std::uint32_t>(value);
    }
  }

  const bool same_host = url->host != nullptr && std::strlen(url->host) == host_length &&
                         whttp_equal_nocase(url->host, text, host_length);
  const bool same_port = url->port == port;

  if (!same_host && !store_text(&url->host, &url->host_capacity, text, host_length)) {
    return WSYNC_URL_NO_MEMORY;
  }
  const char* path = rest[0] != '\0' ? rest : "/";
  if (!store_text(&url->path, &url->path_capacity, path, std::strlen(path))) {
    return WSYNC_URL_NO_MEMORY;
  }
  url->port = static_cast<std::uint16_t>(port);
  return same_host && same_port ? WSYNC_URL_UNCHANGED : WSYNC_URL_CHANGED;
}
