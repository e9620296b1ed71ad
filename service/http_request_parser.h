#pragma once

#include <cstddef>
#include <string>

#include "http_message.h"

namespace qm::service {

// Reads HTTP/1.x requests from a byte stream, one at a time, with bounded
// memory: the request line and headers may take at most `max_head` bytes and
// the body at most `max_body` bytes, whether sent with Content-Length or in
// chunks. A request that breaks the rules ends in an error state carrying the
// HTTP status to answer with; the connection is then closed.
class HttpRequestParser {
 public:
  struct Limits {
    size_t max_head = 16 * 1024;
    size_t max_body = 1024 * 1024;
  };
  enum class State { kHead, kBody, kChunkSize, kChunkData, kChunkDataEnd, kTrailer, kComplete, kError };

  explicit HttpRequestParser(Limits limits) : limits_(limits) {}

  // Takes bytes from data; returns how many were used. Stops at the end of a
  // request (the rest belongs to the next one) or at an error.
  size_t feed(const char* data, size_t length);

  State state() const { return state_; }
  bool complete() const { return state_ == State::kComplete; }
  bool failed() const { return state_ == State::kError; }
  int error_status() const { return error_status_; }
  const std::string& error_text() const { return error_text_; }

  // The head is read, the body is still to come and the client waits for an
  // interim "100 Continue" before sending it.
  bool wants_continue() const;

  // The finished request; the parser is ready for the next one.
  HttpRequest take();

 private:
  bool parse_head();
  void fail(int status, std::string text);

  Limits limits_;
  State state_ = State::kHead;
  std::string buffer_;
  HttpRequest request_;
  size_t body_expected_ = 0;
  size_t chunk_left_ = 0;
  int error_status_ = 0;
  std::string error_text_;
};

}  // namespace qm::service
