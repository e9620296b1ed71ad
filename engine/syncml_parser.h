#pragma once

// The walker of received SyncML messages. It is the element handler of the
// WBXML reader: at each element start it decides what to collect, at each
// end it stores the element's text reference and, when a construct closes,
// calls the session's handler with the collected record. It does no I/O and
// allocates nothing per element: the item list of a Sync and the scratch
// buffer of split texts reuse their storage from message to message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "syncml_records.h"
#include "syncml_trace.h"
#include "wbxml_reader.h"

// The session's side of the walk. A result other than 0 stops the walk; the
// reader then reports WBXML_UNEXPECTED.
class wsync_message_handler {
 public:
  virtual ~wsync_message_handler() = default;
  // End of SyncHdr.
  virtual int header(const wsync_received& message, const wsync_header_record& record);
  // End of each Status in SyncBody, in message order.
  virtual int status(const wsync_received& message, const wsync_status_record& record);
  // End of an Alert, Get, Put or Results in SyncBody.
  virtual int command(const wsync_received& message, const wsync_command_record& record);
  // End of a Sync in SyncBody, with its item commands in message order.
  virtual int sync(const wsync_received& message, const wsync_command_record& record,
                   const wsync_item_command* items, std::size_t count);
  // Final in SyncBody.
  virtual int final_flag(const wsync_received& message);
  // End of SyncBody.
  virtual int body_end(const wsync_received& message);
};

class wsync_parser final : private wbxml_element_handler {
 public:
  // The diagnostic trace goes to standard output when debugging is on.
  wsync_parser();
  wsync_parser(const wsync_parser&) = delete;
  wsync_parser& operator=(const wsync_parser&) = delete;

  // Replaces the trace (null: no trace).
  void set_trace(wsync_trace* trace) { trace_ = trace; }

  // Walks one received message. Returns the reader's result (0, 16 to 21).
  int parse(const unsigned char* data, std::size_t size, wsync_message_handler& handler);

  // The handler's result when a handler stopped the walk, else 0.
  int handler_result() const { return reader_.handler_result; }
  // Where the reader stopped.
  std::size_t stop_position() const { return reader_.position; }
  bool final_seen() const { return final_; }

 private:
  enum role : std::uint8_t;

  int element_start(const wbxml_element& element) override;
  int element_content(const wbxml_element& element) override;
  int element_end(const wbxml_element& element) override;

  role child_role(role parent, const wbxml_element& element);
  void collect(std::uint8_t depth, wsync_text_ref* field);
  void flag(std::uint8_t depth, bool* target);
  int close_item(const wsync_item_command& item);
  // The message with the scratch buffer as it is now.
  const wsync_received& current();

  wbxml_reader reader_;
  wsync_received message_;
  wsync_message_handler* handler_ = nullptr;
  wsync_trace* trace_ = nullptr;
  wsync_trace stdout_trace_;
  bool final_ = false;

  std::uint8_t roles_[WBXML_MAX_DEPTH + 1] = {};
  wsync_text_ref* fields_[WBXML_MAX_DEPTH + 1] = {};
  bool* flags_[WBXML_MAX_DEPTH + 1] = {};
  bool has_piece_[WBXML_MAX_DEPTH + 1] = {};
  std::string scratch_;

  wsync_header_record header_;
  wsync_status_record status_;
  wsync_command_record command_;
  wsync_command_record sync_;
  wsync_item_command item_template_;
  wsync_item_command item_;
  std::uint32_t items_in_command_ = 0;
  std::vector<wsync_item_command> items_;
};
