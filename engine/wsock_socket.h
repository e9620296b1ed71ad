#pragma once

// The socket calls of the worker: non-blocking TCP sockets over IPv4, name
// resolution, sends and receives. A socket is a descriptor; -1 is none.

#include <cstddef>
#include <cstdint>

constexpr int WSOCK_NO_SOCKET = -1;

// Results of wsock_connect.
constexpr int WSOCK_CONNECT_STARTED = 0;
constexpr int WSOCK_CONNECT_NOT_RESOLVED = 1;  // no address for the host
constexpr int WSOCK_CONNECT_FAILED = 2;        // no socket, or the connection was refused

// Looks up the host: a host whose first character is a letter is a name
// (the first IPv4 address found is taken), any other host must be a dotted
// IPv4 address. Names under the reserved top-level domain "invalid" never
// resolve and are refused without asking a resolver.
bool wsock_resolve(const char* host, std::uint32_t* address_network_order);

// Resolves the host and starts a non-blocking connection to it, with
// segments sent as soon as they are written (a request's last bytes never
// wait for the acknowledgement of its first); on
// WSOCK_CONNECT_STARTED *socket holds the new socket (the connection may
// still be under way), otherwise -1.
int wsock_connect(const char* host, std::uint16_t port, int* socket);

// Shuts both directions down and closes; sets *socket to -1.
void wsock_close(int* socket);

// Results of wsock_send and wsock_receive: the number of bytes moved (> 0),
// or one of these.
constexpr long WSOCK_WOULD_BLOCK = -1;
constexpr long WSOCK_IO_ERROR = -2;
constexpr long WSOCK_PEER_CLOSED = 0;  // receive only
// Receive only: the connection was never made (the peer refused it).
constexpr long WSOCK_REFUSED = -3;

// `more`: further bytes of the same request follow at once, so the kernel
// may hold these back to fill a segment.
long wsock_send(int socket, const unsigned char* data, std::size_t length, bool more = false);
long wsock_receive(int socket, unsigned char* buffer, std::size_t capacity);
