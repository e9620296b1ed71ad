#include "whttp_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "whttp_content.h"
#include "wsock_dump.h"
#include "wsock_socket.h"

namespace {

constexpr const char kFixedFirst[] =
    "Cache-Control: private\r\nConnection: keep-alive\r\nUser-Agent: %s\r\nAccept: ";
constexpr const char kFixedSecond[] =
    "*/*\r\nAccept-Language: en\r\nAccept-Charset: utf-8\r\nHost: %s:%hu\r\n";
constexpr const char kFixedBody[] = "Content-Type: %s\r\nContent-Length: %u\r\n";
// Room for the request line's method and version, the user agent, the
// content type texts and the numbers.
constexpr std::size_t kSlack = 234;

void release_body(whttp_request* request) {
  if (request->owns_body) std::free(const_cast<unsigned char*>(request->body));
  request->body = nullptr;
  request->body_length = 0;
  request->body_capacity = 0;
  request->owns_body = false;
}

// Appends formatted text within the head's capacity; false when it does not
// fit.
template <typename... Args>
bool append(whttp_request* request, const char* format, Args... args) {
  const std::size_t room = request->head_capacity - request->head_length;
  const int written = std::snprintf(request->head + request->head_length, room, format, args...);
  if (written < 0 || static_cast<std::size_t>(written) >= room) return false;
  request->head_length += static_cast<std::uint32_t>(written);
  return true;
}

}  // namespace

whttp_request::~whttp_request() {
  release_body(this);
  std::free(head);
}

int whttp_request_build(whttp_request* request, const wsync_url& url, int accept_kind,
                        const unsigned char* body, std::uint32_t body_length, int body_kind,
                        bool owns_body) {
  const char* host = url.host != nullptr ? url.host : "";
  const char* path = url.path != nullptr ? url.path : "/";
  const char* accept_text = whttp_content_text(accept_kind);
  const char* body_text = whttp_content_text(body_kind);
  if (body_text == nullptr) body_text = "";

  const std::size_t need =
      sizeof kFixedFirst + sizeof kFixedSecond + sizeof kFixedBody + 2 * std::strlen(host) +
      std::strlen(path) + std::strlen(WHTTP_USER_AGENT) +
      (accept_text != nullptr ? std::strlen(accept_text) : 0) + std::strlen(body_text) + kSlack;
  if (need > 0xFFFFFFFFu) return WHTTP_REQUEST_NO_MEMORY;
  if (need > request->head_capacity) {
    char* grown = static_cast<char*>(std::realloc(request->head, need));
    if (grown == nullptr) return WHTTP_REQUEST_NO_MEMORY;
    request->head = grown;
    request->head_capacity = static_cast<std::uint32_t>(need);
  }

  if (request->body != body) release_body(request);
  request->body = body;
  request->body_length = body != nullptr ? body_length : 0;
  request->body_capacity = request->body_length;
  request->owns_body = body != nullptr && owns_body;

  request->head_length = 0;
  const bool written =
      append(request, "%s %s HTTP/1.1\r\n", body != nullptr ? "POST" : "GET", path) &&
      append(request, kFixedFirst, WHTTP_USER_AGENT) &&
      (accept_text == nullptr || append(request, "%s, ", accept_text)) &&
      append(request, kFixedSecond, host, url.port) &&
      (body == nullptr || append(request, kFixedBody, body_text, request->body_length)) &&
      append(request, "\r\n");
  if (!written) return WHTTP_REQUEST_NO_MEMORY;
  whttp_request_rewind(request);
  return WHTTP_REQUEST_OK;
}

void whttp_request_rewind(whttp_request* request) {
  request->head_sent = 0;
  request->body_sent = 0;
}

int whttp_request_send(whttp_request* request, int socket, std::uint32_t* moved) {
  *moved = 0;
  struct part {
    const unsigned char* data;
    std::uint32_t length;
    std::uint32_t* sent;
  };
  const part parts[2] = {
      {reinterpret_cast<const unsigned char*>(request->head), request->head_length,
       &request->head_sent},
      {request->body, request->body_length, &request->body_sent},
  };
  for (const part& p : parts) {
    // The head is held back while a body follows, so both leave together.
    const bool more = &p == &parts[0] && request->body_sent < request->body_length;
    while (*p.sent < p.length) {
      const long n = wsock_send(socket, p.data + *p.sent, p.length - *p.sent, more);
      if (n == WSOCK_WOULD_BLOCK) return WHTTP_REQUEST_PENDING;
      if (n < 0) return WHTTP_REQUEST_SEND_ERROR;
      if (request->dump != nullptr) {
        request->dump->append(p.data + *p.sent, static_cast<std::uint32_t>(n));
      }
      *p.sent += static_cast<std::uint32_t>(n);
      *moved += static_cast<std::uint32_t>(n);
    }
  }
  return WHTTP_REQUEST_SENT;
}
