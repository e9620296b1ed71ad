// The first package of a run: stores escalated to slow sync or refresh
// when their change file does not vouch for the last run, then the header
// with credentials, device information for slow stores, one Alert per
// store, Final. After a challenge the package is built again with the new
// credentials.

#include <cstdlib>

#include "syncml_devinf_commands.h"
#include "wsync_protocol.h"
#include "wsync_result_codes.h"

namespace {

bool any_slow_store(const wsync_context& context) {
  for (std::size_t i = 0; i < context.database_count; ++i) {
    if (context.databases[i]->sync_mode == 201) return true;
  }
  return false;
}

std::uint32_t all_type_bits(const wsync_context& context) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < context.database_count; ++i) bits |= context.databases[i]->type_bit;
  return bits;
}

}  // namespace

void wsync_protocol::begin_run() {
  ctx_.state = wsync_state::INIT_SENT;
  ctx_.error = 0;
  ctx_.final_flag = false;
  ctx_.changes_begun = false;
  ctx_.send_index = 0;
  ctx_.outgoing = wsync_outgoing_object{};
  ctx_.incoming = wsync_incoming_object{};
  ctx_.header = wsync_header_info{};
  idle_messages_ = 0;
  stalled_sends_ = 0;
  device_full_told_ = false;
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    wsync_database& database = *ctx_.databases[i];
    database.changes.reset();
    database.first_cmd_id = 0;
    database.last_cmd_id = 0;
    database.error = 0;
    database.adapter->init();
  }
  escalate_stores();
  wsync_item_key_clear(&ctx_.item_key);
  write_first_package();
  observer().init_sent();
}

void wsync_protocol::escalate_stores() {
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    wsync_database& database = *ctx_.databases[i];
    const std::uint32_t mode = database.sync_mode;
    if (mode == 200 || mode == 202 || mode == 204) {
      bool ignore_incomplete = false;
      if (mode == 202 && database.resume != 0) {
        // Resuming a run that sent to the server alone: the mark of its
        // interruption does not count.
        ws_change_header stored;
        const bool readable =
            ws_read_change_header(database.change_file_path, &stored) == ws_header_read::ok;
        if (readable && (stored.sync_mode == 202 || stored.sync_mode == 203)) {
          ignore_incomplete = true;
        } else {
          database.resume = 0;
        }
      }
      ws_change_header header;
      if (ws_check_change_header(database.change_file_path, database.type_bit, ignore_incomplete,
                                 &header) == ws_header_check::ok) {
        database.last_anchor = header.anchor;
      } else {
        database.sync_mode = mode + 1;
        observer().slow_sync(static_cast<int>(database.type_bit));
      }
    }
  }
}

bool wsync_protocol::write_package_head(bool with_status) {
  wsync_builder& builder = ctx_.builder;
  builder.output.clear();
  if (!written(builder.output.reserve(WSYNC_RESERVE_FIRST_PACKAGE, WSYNC_RESERVE_FIRST_PACKAGE))) {
    return false;
  }
  char* text = nullptr;
  std::size_t length = 0;
  if (wsync_credential_text(ctx_.credentials, &text, &length) != WSYNC_AUTH_OK) {
    fail(WSYNC_ERROR_NO_MEMORY);
    return false;
  }
  const wsync_cred_out cred{ctx_.credentials.auth_kind, std::string_view(text, length)};
  const bool ok = written(wsync_write_document_start(builder)) &&
                  written(wsync_write_syncml_start(builder)) &&
                  written(wsync_write_sync_hdr(builder, ctx_.credentials.user, &cred)) &&
                  written(wsync_write_body_start(builder));
  std::free(text);
  if (!ok) return false;
  if (with_status) {
    return written(wsync_write_status(
        builder, {WSYNC_CMD_SYNCHDR, {}, ctx_.header.target, ctx_.header.source, 200}));
  }
  return true;
}

bool wsync_protocol::write_store_alerts() {
  for (std::size_t i = 0; i < ctx_.database_count; ++i) {
    const wsync_database& database = *ctx_.databases[i];
    if (!written(wsync_write_store_alert(ctx_.builder, database.sync_mode, database.remote_name,
                                         database.local_name, database.last_anchor,
                                         database.next_anchor))) {
      return false;
    }
  }
  return true;
}

void wsync_protocol::write_first_package() {
  if (!write_package_head(false)) return;
  if (any_slow_store(ctx_) && ctx_.credentials.auth_kind == AUTH_BASIC) {
    if (!written(wsync_write_devinf_put(ctx_.builder, all_type_bits(ctx_))) ||
        !written(wsync_write_devinf_get(ctx_.builder))) {
      return;
    }
  }
  if (!write_store_alerts()) return;
  if (written(wsync_write_final(ctx_.builder))) written(wsync_write_message_end(ctx_.builder));
}

void wsync_protocol::write_retry_package() {
  // The reply begun for this message is never sent: its ids are given to
  // the package that replaces it.
  ctx_.builder.next_msg_id = reply_msg_id_;
  ctx_.builder.next_cmd_id = reply_cmd_id_;
  reply_open_ = false;
  if (!write_package_head(true)) return;
  if (any_slow_store(ctx_)) {
    if (!written(wsync_write_devinf_put(ctx_.builder, all_type_bits(ctx_))) ||
        !written(wsync_write_devinf_get(ctx_.builder))) {
      return;
    }
  }
  if (!write_store_alerts()) return;
  // Final follows whatever else this message is answered with.
  final_pending_ = true;
  reply_open_ = true;
}
