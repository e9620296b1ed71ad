#include "wsock_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "whttp_text.h"

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// RFC 6761: "invalid" and every name below it are never found.
bool under_invalid_domain(const char* host) {
  std::size_t length = std::strlen(host);
  if (length > 0 && host[length - 1] == '.') --length;
  constexpr const char kLabel[] = "invalid";
  constexpr std::size_t kLabelLength = sizeof kLabel - 1;
  if (length < kLabelLength) return false;
  const char* label = host + length - kLabelLength;
  if (!whttp_equal_nocase(label, kLabel, kLabelLength)) return false;
  return length == kLabelLength || label[-1] == '.';
}

}  // namespace

bool wsock_resolve(const char* host, std::uint32_t* address) {
  if (host == nullptr || host[0] == '\0') return false;
  if (!is_letter(host[0])) {
    in_addr parsed{};
    if (inet_aton(host, &parsed) == 0) return false;
    *address = parsed.s_addr;
    return true;
  }
  if (under_invalid_domain(host)) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

int wsock_connect(const char* host, std::uint16_t port, int* socket) {
  *socket = WSOCK_NO_SOCKET;
  std::uint32_t address = 0;
  if (!wsock_resolve(host, &address)) return WSOCK_CONNECT_NOT_RESOLVED;
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return WSOCK_CONNECT_FAILED;
  const int on = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
      errno != EINPROGRESS) {
    ::close(descriptor);
    return WSOCK_CONNECT_FAILED;
  }
  *socket = descriptor;
  return WSOCK_CONNECT_STARTED;
}

void wsock_close(int* socket) {
  if (*socket == WSOCK_NO_SOCKET) return;
  ::shutdown(*socket, SHUT_RDWR);
  ::close(*socket);
  *socket = WSOCK_NO_SOCKET;
}

long wsock_send(int socket, const unsigned char* data, std::size_t length, bool more) {
  const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  for (;;) {
    const ssize_t sent = ::send(socket, data, length, flags);
    if (sent >= 0) return sent > 0 ? static_cast<long>(sent) : WSOCK_WOULD_BLOCK;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? WSOCK_WOULD_BLOCK : WSOCK_IO_ERROR;
  }
}

long wsock_receive(int socket, unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t received = ::recv(socket, buffer, capacity, 0);
    if (received >= 0) return static_cast<long>(received);
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED) return WSOCK_REFUSED;
    return errno == EAGAIN || errno == EWOULDBLOCK ? WSOCK_WOULD_BLOCK : WSOCK_IO_ERROR;
  }
}
