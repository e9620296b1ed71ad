#pragma once

// The TCP connection as a class of its own, between socket_base and the
// HTTP client. It adds only its destructor, which stops the receiver before
// the object goes so that no event reaches a half-destroyed object.

#include "socket_base.h"

class socket_tcp : public socket_base {
 public:
  socket_tcp() = default;
  ~socket_tcp() override { close(); }
};
