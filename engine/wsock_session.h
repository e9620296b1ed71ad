#pragma once

// A session of the socket worker: one connection and what goes over it.
// The worker drives every session through these operations only: it
// connects idle sessions, finishes and deletes done ones, ends those that
// stayed inactive too long, and hands each readiness of the socket to the
// session.

#include <cstdint>

#include "win32/types.h"

class wSock_session {
 public:
  virtual ~wSock_session() = default;
  // No connection; the worker connects on its next pass.
  virtual bool is_idle() const = 0;
  // The exchange is over (completed or failed); the worker finishes it.
  virtual bool is_done() const = 0;
  virtual bool is_reading() const = 0;
  // The socket is watched for writing only while this holds.
  virtual bool is_writing() const = 0;
  // The session's socket, -1 when none.
  virtual int* socket() = 0;
  // Resolves the host and starts a connection.
  virtual void connect() = 0;
  // The socket takes bytes: send the next part of the request.
  virtual void on_writable() = 0;
  // Bytes arrived.
  virtual void on_readable(const unsigned char* bytes, std::uint32_t count) = 0;
  virtual void on_peer_closed() = 0;
  // Closes and records a transport failure.
  virtual void fail(std::uint32_t code) = 0;
  // Closes and reports the result to the owner.
  virtual void finish() = 0;
  // More than the inactivity limit since the last activity.
  virtual bool timed_out(DWORD now) const = 0;
  // Records activity at tick count `now`.
  virtual void touch(DWORD now) = 0;
  // Fails with the time-out code.
  virtual void on_timeout() = 0;
};
