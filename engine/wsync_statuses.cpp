// The server's statuses, by the command they answer: the verdict on the
// credentials, on each store's Alert, and on each change the client sent.

#include "syncml_challenge.h"
#include "wsync_protocol.h"
#include "wsync_result_codes.h"
#include "wsync_store_kinds.h"

namespace {

int status_kind(int command_kind) {
  switch (command_kind) {
    case WSYNC_CMD_ADD:
      return WSYNC_KIND_ADD;
    case WSYNC_CMD_REPLACE:
      return WSYNC_KIND_REPLACE;
    default:
      return WSYNC_KIND_DELETE;
  }
}

bool up_to_authenticated(wsync_state state) {
  return state == wsync_state::INIT_SENT || state == wsync_state::AUTH_RETRY ||
         state == wsync_state::AUTHENTICATED;
}

}  // namespace

int wsync_protocol::status(const wsync_received& message, const wsync_status_record& record) {
  if (!header_seen_) return 1;
  switch (record.cmd_kind) {
    case WSYNC_CMD_SYNCHDR:
      header_status(message, record);
      break;
    case WSYNC_CMD_ALERT:
      alert_status(message, record);
      break;
    case WSYNC_CMD_ADD:
    case WSYNC_CMD_REPLACE:
    case WSYNC_CMD_DELETE:
      item_status(message, record);
      break;
    default:
      break;
  }
  return 0;
}

void wsync_protocol::header_status(const wsync_received& message,
                                   const wsync_status_record& record) {
  const wsync_state state = ctx_.state;
  if (state == wsync_state::FAILED || state == wsync_state::DONE) return;
  const wsync_auth_phase phase = state == wsync_state::INIT_SENT    ? WSYNC_AUTH_FIRST_TRY
                                 : state == wsync_state::AUTH_RETRY ? WSYNC_AUTH_RETRIED
                                                                    : WSYNC_AUTH_SETTLED;
  const wsync_challenge challenge = wsync_read_challenge(message, record);
  const wsync_header_outcome outcome =
      wsync_answer_header_status(&ctx_.credentials, record.code, challenge, phase);
  switch (outcome.verdict) {
    case WSYNC_HEADER_NO_CHANGE:
      return;
    case WSYNC_HEADER_ACCEPTED:
      ctx_.state = wsync_state::AUTHENTICATED;
      observer().auth_accepted();
      return;
    case WSYNC_HEADER_RETRY:
      ctx_.state = wsync_state::AUTH_RETRY;
      write_retry_package();
      return;
    case WSYNC_HEADER_FAILED:
      fail(outcome.error);
      if (outcome.error != WSYNC_ERROR_NO_MEMORY) observer().auth_refused();
      return;
  }
}

void wsync_protocol::alert_status(const wsync_received& message,
                                  const wsync_status_record& record) {
  if (!up_to_authenticated(ctx_.state)) return;
  const int type_bit = static_cast<int>(wsync_type_bit_of_name(message.text(record.source_ref)));
  switch (record.code) {
    case 200:
      observer().db_accepted(type_bit);
      return;
    case 508:
      observer().refresh_required(type_bit);
      return;
    default:
      if (ctx_.state == wsync_state::AUTHENTICATED) {
        fail(WSYNC_ERROR_ALERT_REFUSED);
        observer().db_refused(type_bit);
      }
      return;
  }
}

wsync_database* wsync_protocol::database_of_cmd_ref(std::uint32_t cmd_ref) {
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    wsync_database& database = *ctx_.databases[i];
    if (database.first_cmd_id != 0 && database.first_cmd_id < cmd_ref &&
        cmd_ref <= database.last_cmd_id) {
      return &database;
    }
  }
  return nullptr;
}

void wsync_protocol::item_status(const wsync_received& message, const wsync_status_record& record) {
  wsync_database* database = database_of_cmd_ref(record.cmd_ref_number);
  if (database == nullptr) return;
  const std::string_view luid = message.text(record.source_ref);
  const int kind = record.cmd_kind;
  if (kind == WSYNC_CMD_ADD && (luid.data() == nullptr || record.code == 213)) return;
  const int type_bit = static_cast<int>(database->type_bit);
  if (kind == WSYNC_CMD_ADD && record.code == 420 && !device_full_told_) {
    device_full_told_ = true;
    observer().device_full(type_bit);
  }
  if (!database->changes.record_status(kind, luid, record.code, *database->adapter)) return;
  observer().server_db_change(type_bit, status_kind(kind), luid.data(),
                              static_cast<std::uint32_t>(luid.size()),
                              static_cast<int>(record.code));
}
