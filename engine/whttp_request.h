#pragma once

// One HTTP/1.1 request: its head, written byte for byte as the server
// expects it, and an optional body, each with its send position, so a
// non-blocking socket can take it in as many parts as it likes.

#include <cstdint>

#include "wsync_url.h"

class wsock_dump_file;

constexpr const char* WHTTP_USER_AGENT = "Nokia SyncML HTTP Client";

// Results of whttp_request_build and whttp_request_send.
constexpr int WHTTP_REQUEST_OK = 0;
constexpr int WHTTP_REQUEST_NO_MEMORY = 6;
constexpr int WHTTP_REQUEST_PENDING = 0;  // the socket takes no more for now
constexpr int WHTTP_REQUEST_SENT = 1;     // head and body went out in full
constexpr int WHTTP_REQUEST_SEND_ERROR = 30;

struct whttp_request {
  char* head = nullptr;
  std::uint32_t head_length = 0;
  std::uint32_t head_capacity = 0;
  std::uint32_t head_sent = 0;
  const unsigned char* body = nullptr;  // null: no body (GET)
  std::uint32_t body_length = 0;
  std::uint32_t body_capacity = 0;
  std::uint32_t body_sent = 0;
  // The body was allocated with std::malloc for the request, which frees it.
  bool owns_body = false;
  wsock_dump_file* dump = nullptr;

  whttp_request() = default;
  ~whttp_request();
  whttp_request(const whttp_request&) = delete;
  whttp_request& operator=(const whttp_request&) = delete;
};

// Writes the head for `url` (POST with a body, GET without), takes the body
// (ownership as told) and resets both send positions. A body the request
// owned before is freed unless it is the same body again. `accept_kind` 0
// lists only "*/*" in Accept.
int whttp_request_build(whttp_request* request, const wsync_url& url, int accept_kind,
                        const unsigned char* body, std::uint32_t body_length, int body_kind,
                        bool owns_body);

// Sends from the send positions on until the socket takes no more or the
// request is complete; *moved tells how many bytes went out in this call.
int whttp_request_send(whttp_request* request, int socket, std::uint32_t* moved);

// Starts the request over (for a resend on the same or a new connection).
void whttp_request_rewind(whttp_request* request);
