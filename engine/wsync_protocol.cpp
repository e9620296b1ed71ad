// The walk of a server message: the header, the server's commands, the
// end-of-message step, and the run's failures.

#include "wsync_protocol.h"

#include <string>

#include "syncml_devinf_commands.h"
#include "wbxml.h"
#include "wsync_result_codes.h"
#include "wsync_store_kinds.h"

namespace {

// A status handle that does nothing, for runs configured without one.
class quiet_status final : public wsync_status_handle {
 public:
  void server_db_change(int, int, const char*, std::uint32_t, int) override {}
};

quiet_status& quiet() {
  static quiet_status handle;
  return handle;
}

std::uint32_t decode_failure_code(int reader_result) {
  switch (reader_result) {
    case WBXML_BAD_VERSION:
      return WSYNC_ERROR_BAD_VERSION;
    case WBXML_BAD_PUBLIC_ID:
      return WSYNC_ERROR_BAD_PUBLIC_ID;
    case WBXML_BAD_CHARSET:
      return WSYNC_ERROR_BAD_CHARSET;
    default:
      return WSYNC_ERROR_DECODE;
  }
}

// A handler result that stops the walk of a message that is not SyncML as
// the session needs it.
constexpr int kMalformed = 1;

}  // namespace

wsync_protocol::wsync_protocol(wsync_context& context) : ctx_(context) {}

wsync_status_handle& wsync_protocol::observer() {
  return ctx_.status != nullptr ? *ctx_.status : quiet();
}

void wsync_protocol::fail(std::uint32_t code) {
  ctx_.state = wsync_state::FAILED;
  ctx_.error = code;
}

void wsync_protocol::note_error(std::uint32_t code) {
  if (ctx_.error == 0) ctx_.error = code;
}

bool wsync_protocol::written(int write_result) {
  if (write_result == WSYNC_WRITE_OK) return true;
  if (ctx_.state != wsync_state::FAILED) {
    fail(write_result == WSYNC_WRITE_NO_MEMORY ? WSYNC_ERROR_NO_MEMORY : WSYNC_ERROR_INTERNAL);
  }
  return false;
}

bool wsync_protocol::begin_changes() {
  if (ctx_.changes_begun) return true;
  // Until this run ends cleanly, its files ask for a slow sync. A file that
  // cannot take the mark would not take the run's result either: the run
  // stops before anything changes on either side, and its end writes
  // nothing (a file marked already stays marked).
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    if (ws_mark_change_file_incomplete(ctx_.databases[i]->change_file_path) ==
        ws_mark_result::failed) {
      fail(WSYNC_ERROR_CHANGE_FILE);
      return false;
    }
  }
  ctx_.changes_begun = true;
  return true;
}

void wsync_protocol::process(const unsigned char* body, std::uint32_t length) {
  const wsync_state before = ctx_.state;
  ctx_.final_flag = false;
  reply_open_ = false;
  header_seen_ = false;
  body_closed_ = false;
  final_pending_ = false;
  progress_ = false;
  ctx_.builder.input = body;
  ctx_.builder.input_length = length;

  const int result = parser_.parse(body, length, *this);
  ctx_.builder.input = nullptr;
  ctx_.builder.input_length = 0;
  if (result != WBXML_OK) {
    observer().decode_failed();
    if (ctx_.state != wsync_state::FAILED) fail(decode_failure_code(result));
    return;
  }
  if (!body_closed_ && ctx_.state != wsync_state::DONE && ctx_.state != wsync_state::FAILED) {
    // No SyncHdr or no SyncBody: nothing to answer.
    observer().decode_failed();
    fail(WSYNC_ERROR_DECODE);
    return;
  }
  if (progress_ || ctx_.state != before) {
    idle_messages_ = 0;
  } else if (++idle_messages_ >= kMaxIdleMessages && ctx_.state != wsync_state::FAILED) {
    fail(WSYNC_ERROR_PROTOCOL);
  }
}

int wsync_protocol::header(const wsync_received& message, const wsync_header_record& record) {
  if (header_seen_) return kMalformed;
  header_seen_ = true;
  wsync_builder& builder = ctx_.builder;
  builder.server_msg_id.assign(message.text(record.msg_id));
  if (record.resp_uri.present) {
    const std::string_view uri = message.text(record.resp_uri);
    builder.server_url.assign(uri);
    wsync_apply_resp_uri(ctx_.credentials, uri.data(), uri.size(), &ctx_.item_key);
    observer().url_redirected();
  }
  // A MaxMsgSize of 0 or one that is not a number leaves the limit alone.
  if (record.max_msg_size != 0 && record.max_msg_size < builder.size_limit) {
    builder.size_limit = record.max_msg_size;
  }
  ctx_.header.target.assign(message.text(record.target));
  ctx_.header.source.assign(message.text(record.source));
  ctx_.header.no_resp = record.no_resp;
  if (record.no_resp) {
    if (ctx_.state != wsync_state::FAILED) ctx_.state = wsync_state::DONE;
    return 0;
  }
  if (ctx_.state == wsync_state::FAILED) return 0;

  builder.output.clear();
  reply_msg_id_ = builder.next_msg_id;
  reply_cmd_id_ = builder.next_cmd_id;
  if (!written(wsync_write_document_start(builder)) ||
      !written(wsync_write_syncml_start(builder)) ||
      !written(wsync_write_sync_hdr(builder, ctx_.credentials.user, nullptr)) ||
      !written(wsync_write_body_start(builder))) {
    return 0;
  }
  if (!written(wsync_write_status(
          builder, {WSYNC_CMD_SYNCHDR, {}, ctx_.header.target, ctx_.header.source, 200}))) {
    return 0;
  }
  reply_open_ = true;
  return 0;
}

int wsync_protocol::final_flag(const wsync_received&) {
  if (!header_seen_) return kMalformed;
  ctx_.final_flag = true;
  return 0;
}

int wsync_protocol::body_end(const wsync_received&) {
  if (!header_seen_) return kMalformed;
  body_closed_ = true;
  if (!reply_open_ || ctx_.state == wsync_state::FAILED || ctx_.state == wsync_state::DONE) {
    return 0;
  }
  end_of_message();
  if (ctx_.state == wsync_state::FAILED) return 0;
  if (final_pending_ && !written(wsync_write_final(ctx_.builder))) return 0;
  written(wsync_write_message_end(ctx_.builder));
  return 0;
}

// --- end of message ---

bool wsync_protocol::every_expected_change_received() const {
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    const ws_db_adapter& adapter = *ctx_.databases[i]->adapter;
    if (adapter.server_expected < 0 || adapter.server_received < adapter.server_expected) {
      return false;
    }
  }
  return true;
}

void wsync_protocol::append_alert(std::uint32_t code, bool closing) {
  const int result = wsync_write_alert(ctx_.builder, code);
  if (result == WSYNC_WRITE_OK) return;
  ctx_.error = result == WSYNC_WRITE_NO_MEMORY ? WSYNC_ERROR_NO_MEMORY : WSYNC_ERROR_INTERNAL;
  if (closing) ctx_.state = wsync_state::CLOSING;
}

void wsync_protocol::end_of_message() {
  switch (ctx_.state) {
    case wsync_state::AUTHENTICATED:
      ctx_.state = wsync_state::SENDING;
      observer().send_begin();
      send_changes();
      return;
    case wsync_state::SENDING:
      send_changes();
      return;
    case wsync_state::SENT:
      if (ctx_.final_flag) {
        // The server closed the exchange without its own modifications: only
        // stores that send to the server alone may end so.
        for (std::size_t i = 0; i < ctx_.database_count; ++i) {
          const std::uint32_t mode = ctx_.databases[i]->sync_mode;
          if (mode != 202 && mode != 203) {
            fail(WSYNC_ERROR_PROTOCOL);
            return;
          }
        }
        ctx_.state = wsync_state::DONE;
        return;
      }
      ctx_.state = wsync_state::CLOSING;
      append_alert(222, true);
      return;
    case wsync_state::RECEIVING:
      ctx_.state = wsync_state::CLOSING;
      if (ctx_.final_flag || every_expected_change_received()) {
        written(wsync_write_final(ctx_.builder));
      } else {
        append_alert(222, true);
      }
      return;
    case wsync_state::CLOSING:
      if (ctx_.final_flag) ctx_.state = wsync_state::DONE;
      return;
    default:
      return;
  }
}

// --- server commands other than Sync ---

wsync_database* wsync_protocol::database_named(std::string_view loc_uri, std::size_t* index) {
  if (loc_uri.data() == nullptr) return nullptr;
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    if (wsync_prefix_matches(loc_uri, ctx_.databases[i]->local_name)) {
      if (index != nullptr) *index = i;
      return ctx_.databases[i].get();
    }
  }
  return nullptr;
}

void wsync_protocol::answer_command(const wsync_received& message,
                                    const wsync_command_record& record, int kind,
                                    std::uint32_t code) {
  if (record.no_resp) return;
  written(wsync_write_status(ctx_.builder,
                             {kind, message.text(record.cmd_id), message.text(record.target),
                              message.text(record.source), code}));
}

void wsync_protocol::server_alert(const wsync_received& message,
                                  const wsync_command_record& record) {
  const wsync_state state = ctx_.state;
  if (state != wsync_state::INIT_SENT && state != wsync_state::AUTH_RETRY &&
      state != wsync_state::AUTHENTICATED) {
    answer_command(message, record, WSYNC_CMD_ALERT, 200);
    return;
  }
  wsync_database* database = database_named(message.text(record.target));
  if (database == nullptr) {
    answer_command(message, record, WSYNC_CMD_ALERT, 500);
    return;
  }
  const std::uint32_t before = database->sync_mode;
  database->sync_mode = record.data_number;
  database->first_cmd_id = 0;
  database->last_cmd_id = 0;
  const std::uint32_t mode = database->sync_mode;
  if (mode == 200 || mode == 202 || (database->resume != 0 && before == 202)) {
    switch (database->changes.load(database->change_file_path)) {
      case ws_load_result::ok:
      case ws_load_result::cannot_open:
        break;
      case ws_load_result::read_error:
        database->error = static_cast<int>(ws_load_result::read_error);
        break;
      case ws_load_result::no_memory:
        fail(WSYNC_ERROR_NO_MEMORY);
        return;
    }
  }
  answer_command(message, record, WSYNC_CMD_ALERT, 200);
}

int wsync_protocol::command(const wsync_received& message, const wsync_command_record& record) {
  if (!header_seen_) return kMalformed;
  if (!reply_open_ || ctx_.state == wsync_state::FAILED) return 0;
  switch (record.kind) {
    case WSYNC_CMD_ALERT:
      server_alert(message, record);
      break;
    case WSYNC_CMD_GET:
      answer_command(message, record, WSYNC_CMD_GET, 200);
      // The device information of contacts, events and messages.
      written(wsync_write_devinf_results(ctx_.builder, message.text(record.cmd_id),
                                         message.text(record.target)));
      break;
    case WSYNC_CMD_PUT:
    case WSYNC_CMD_RESULTS:
      answer_command(message, record, record.kind, 200);
      break;
    default:
      break;
  }
  return 0;
}
