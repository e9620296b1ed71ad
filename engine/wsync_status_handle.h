#pragma once

// The observer of a run: the session calls it at every step. The base does
// nothing but for server_db_change, which prints the answer it was told of.

#include <cstdint>

// Kinds of item commands in status calls.
constexpr int WSYNC_KIND_ADD = 1;
constexpr int WSYNC_KIND_REPLACE = 2;
constexpr int WSYNC_KIND_DELETE = 3;

class wsync_status_handle {
 public:
  virtual ~wsync_status_handle();
  // The first package was built.
  virtual void init_sent();
  // A store was escalated to slow sync or refresh.
  virtual void slow_sync(int type_bit);
  // A RespURI arrived.
  virtual void url_redirected();
  // The server refused the credentials.
  virtual void auth_refused();
  // The server accepted the credentials.
  virtual void auth_accepted();
  // Sending of local modifications starts.
  virtual void send_begin();
  // All local modifications were sent.
  virtual void send_end();
  // The server answered 508 to a store's Alert.
  virtual void refresh_required(int type_bit);
  // The server answered 200 to a store's Alert.
  virtual void db_accepted(int type_bit);
  // The server refused a store's Alert.
  virtual void db_refused(int type_bit);
  // A large object failed (wrong id or wrong size).
  virtual void large_object_failed();
  // The adapter's next_item failed.
  virtual void next_item_failed(int type_bit);
  // The adapter failed hard on a server command.
  virtual void adapter_failed(int type_bit);
  // A server Add, Replace or Delete was applied (or answered).
  virtual void local_db_change(int type_bit, int kind, const char* id, std::uint32_t id_length,
                               int status);
  // The server answered one of the client's Add, Replace or Delete; the base
  // prints the call to standard output.
  virtual void server_db_change(int type_bit, int kind, const char* id, std::uint32_t id_length,
                                int status);
  // A received message cannot be decoded.
  virtual void decode_failed();
  // Never called by the session.
  virtual void reserved_17();
  virtual void reserved_18();
  // A server Sync named an unrecognised database.
  virtual void unknown_database();
  // The server answered 420 (device full) to an Add.
  virtual void device_full(int type_bit);
};
