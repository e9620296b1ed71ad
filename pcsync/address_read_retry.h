#pragma once

// The mail client may refuse to hand out e-mail addresses until the user
// allows it. A refused read is tried again every millisecond, for at most a
// limit per item; once the limit has run out, the rest of the enumeration
// reads each address once and goes on without it.

#include <chrono>
#include <functional>

class address_read_retry {
 public:
  explicit address_read_retry(std::chrono::milliseconds limit = std::chrono::seconds(2)) : limit_(limit) {}

  // A new enumeration may wait again.
  void restart() { gave_up_ = false; }
  bool gave_up() const { return gave_up_; }

  // Calls `read` until it returns true or the limit of this item is spent;
  // false when the value could not be read.
  bool read(const std::function<bool()>& read_once);

 private:
  std::chrono::milliseconds limit_;
  bool gave_up_ = false;
};
