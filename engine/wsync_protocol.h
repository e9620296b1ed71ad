#pragma once

// The protocol steps of a run on its context: the first package, the walk
// of each server message with its handlers, the end-of-message step,
// sending the stores' changes, applying the server's, and the server's
// statuses. Nothing here does I/O beyond the stores' change files.

#include <cstdint>
#include <string_view>

#include "syncml_parser.h"
#include "wsync_context.h"

class wsync_protocol final : public wsync_message_handler {
 public:
  explicit wsync_protocol(wsync_context& context);

  // Resets the run's state and builds the first package.
  void begin_run();
  // Walks one received message and builds the reply in the output buffer.
  void process(const unsigned char* body, std::uint32_t length);

  // Consecutive messages without progress after which a run fails.
  static constexpr std::uint32_t kMaxIdleMessages = 100;

 private:
  // Message handlers.
  int header(const wsync_received& message, const wsync_header_record& record) override;
  int status(const wsync_received& message, const wsync_status_record& record) override;
  int command(const wsync_received& message, const wsync_command_record& record) override;
  int sync(const wsync_received& message, const wsync_command_record& record,
           const wsync_item_command* items, std::size_t count) override;
  int final_flag(const wsync_received& message) override;
  int body_end(const wsync_received& message) override;

  // First package (also after a challenge).
  void escalate_stores();
  void write_first_package();
  bool write_package_head(bool with_status);
  bool write_store_alerts();
  void write_retry_package();

  // End of a message.
  void end_of_message();
  bool every_expected_change_received() const;
  void append_alert(std::uint32_t code, bool closing);

  // Sending local changes.
  void send_changes();
  enum class chunk_result : std::uint8_t { finished, partial, full, failed };
  chunk_result write_outgoing_chunk(wsync_database& database);
  void message_full(bool wrote_item);
  bool keep_outgoing(std::size_t database, int kind, std::string_view luid, const char* data,
                     std::uint32_t length, std::uint32_t sent);
  void close_sync(wsync_database& database);

  // Server statuses.
  void header_status(const wsync_received& message, const wsync_status_record& record);
  void alert_status(const wsync_received& message, const wsync_status_record& record);
  void item_status(const wsync_received& message, const wsync_status_record& record);
  wsync_database* database_of_cmd_ref(std::uint32_t cmd_ref);

  // Server commands and changes.
  void server_alert(const wsync_received& message, const wsync_command_record& record);
  int sync_items(const wsync_received& message, wsync_database& database, std::size_t index,
                 const wsync_item_command* items, std::size_t count);
  int continue_incoming(const wsync_received& message, wsync_database& database,
                        const wsync_item_command& item);
  // One whole server item; false when the adapter failed hard.
  struct server_item {
    int kind = 0;
    std::string_view cmd_id;
    std::string_view server_id;  // no data when absent
    std::string_view local_id;   // no data when absent
    std::string_view type;
    std::string_view data;
  };
  bool apply_server_item(wsync_database& database, const server_item& item);
  void answer_item(int kind, std::string_view cmd_id, std::string_view server_id,
                   std::string_view local_id, std::uint32_t code);
  void answer_command(const wsync_received& message, const wsync_command_record& record, int kind,
                      std::uint32_t code);
  wsync_database* database_named(std::string_view loc_uri, std::size_t* index = nullptr);

  // Before the first modification is sent or the first server command is
  // applied: marks every store's change file incomplete. False (and the run
  // failed) when a file cannot be marked.
  bool begin_changes();

  // Failures.
  void fail(std::uint32_t code);
  void note_error(std::uint32_t code);
  bool written(int write_result);
  wsync_status_handle& observer();

  wsync_context& ctx_;
  wsync_parser parser_;
  bool reply_open_ = false;
  bool header_seen_ = false;
  bool body_closed_ = false;
  bool final_pending_ = false;  // a retry package still needs its Final
  bool progress_ = false;       // an item went out or was applied in this message
  bool device_full_told_ = false;
  std::uint32_t reply_msg_id_ = 0;  // the counters when the reply was begun
  std::uint32_t reply_cmd_id_ = 0;
  std::uint32_t idle_messages_ = 0;
  std::uint32_t stalled_sends_ = 0;  // consecutive messages that had no room for an item
};
