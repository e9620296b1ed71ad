#pragma once

// What the error report's HTTP client learns of a reply, read as the bytes
// arrive in pieces of any size. Only the head is kept (at most kHeadLimit
// bytes); body bytes are counted, never stored.
//
// The head is a valid reply header when its status line reads
// "HTTP/<1.1 or 1.0> 200 OK", a Content-Length header holds a positive
// number and the head ends with an empty line. Bytes after a valid head are
// the body. Anything else (another status, no length, no "HTTP" at the start,
// a head that does not end within the limit) is no header: every byte
// received counts as body then.

#include <cstddef>
#include <cstdint>
#include <string>

class http_reply {
 public:
  static constexpr std::size_t kHeadLimit = 8192;

  void reset() { *this = http_reply(); }
  void feed(const char* bytes, std::size_t length);

  bool header_valid() const { return header_valid_; }
  // Taken from the status line once the head is complete (also for a head
  // that is not valid); empty and 0 before.
  const std::string& version() const { return version_; }
  int status() const { return status_; }
  int content_length() const { return content_length_; }
  // Bytes of a valid head, blank line included; 0 otherwise.
  int header_length() const { return header_length_; }
  // Body bytes received so far.
  std::int64_t body_received() const { return body_received_; }
  // A valid head and at least Content-Length body bytes.
  bool complete() const { return header_valid_ && body_received_ >= content_length_; }

 private:
  void finish_head(std::size_t end);

  enum class Phase { kHead, kBody };
  Phase phase_ = Phase::kHead;
  std::string head_;
  bool header_valid_ = false;
  std::string version_;
  int status_ = 0;
  int content_length_ = 0;
  int header_length_ = 0;
  std::int64_t body_received_ = 0;
};
