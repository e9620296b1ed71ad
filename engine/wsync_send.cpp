// Sending the stores' changes: one Sync per store and message, the changes
// the change tracker finds, cut into chunks when an item does not fit, and
// continued in the next message when the message is full.

#include <cstdlib>
#include <new>

#include "wsync_protocol.h"
#include "wsync_result_codes.h"

void wsync_protocol::close_sync(wsync_database& database) {
  if (written(wsync_write_end(ctx_.builder))) database.last_cmd_id = ctx_.builder.next_cmd_id;
}

bool wsync_protocol::keep_outgoing(std::size_t database, int kind, std::string_view luid,
                                   const char* data, std::uint32_t length, std::uint32_t sent) {
  wsync_outgoing_object& object = ctx_.outgoing;
  try {
    object.luid.assign(luid);
    object.data.assign(data != nullptr ? data : "", data != nullptr ? length : 0);
  } catch (const std::bad_alloc&) {
    object = wsync_outgoing_object{};
    fail(WSYNC_ERROR_NO_MEMORY);
    return false;
  }
  object.active = true;
  object.database = database;
  object.kind = kind;
  object.offset = sent;
  return true;
}

wsync_protocol::chunk_result wsync_protocol::write_outgoing_chunk(wsync_database& database) {
  wsync_outgoing_object& object = ctx_.outgoing;
  wsync_item_out out;
  out.kind = object.kind;
  out.content_type = database.content_type;
  out.luid = object.luid;
  out.data = reinterpret_cast<const unsigned char*>(object.data.data());
  out.total_length = static_cast<std::uint32_t>(object.data.size());
  out.offset = object.offset;
  wsync_item_plan plan;
  if (!written(wsync_write_item_command(ctx_.builder, out, false, &plan))) {
    return chunk_result::failed;
  }
  switch (plan.fit) {
    case wsync_item_fit::full:
      return chunk_result::full;
    case wsync_item_fit::chunk:
      progress_ = true;
      object.offset += plan.chunk_length;
      return chunk_result::partial;
    case wsync_item_fit::whole:
      break;
  }
  progress_ = true;
  object = wsync_outgoing_object{};
  return chunk_result::finished;
}

void wsync_protocol::message_full(bool wrote_item) {
  // A message without room for a single item is sent once; a second one in
  // a row could only repeat it.
  if (wrote_item) {
    stalled_sends_ = 0;
  } else if (++stalled_sends_ >= 2) {
    fail(WSYNC_ERROR_LIMIT_TOO_SMALL);
  }
}

void wsync_protocol::send_changes() {
  wsync_builder& builder = ctx_.builder;
  bool wrote_item = false;
  bool has_last_chunk = false;  // the message completed a chunked item
  while (ctx_.send_index < ctx_.database_count) {
    wsync_database& database = *ctx_.databases[ctx_.send_index];
    if (database.first_cmd_id == 0) database.first_cmd_id = builder.next_cmd_id;
    if (!written(wsync_write_sync_start(builder, database.remote_name, database.local_name))) {
      return;
    }
    if (ctx_.outgoing.active) {
      switch (write_outgoing_chunk(database)) {
        case chunk_result::failed:
          return;
        case chunk_result::full:
          close_sync(database);
          message_full(wrote_item);
          return;
        case chunk_result::partial:
          close_sync(database);
          message_full(true);
          return;
        case chunk_result::finished:
          wrote_item = true;
          has_last_chunk = true;
          break;
      }
    }
    for (;;) {
      ws_db_item item;
      ws_outgoing_change change;
      int failure = 0;
      const ws_next_result next = database.changes.next_change(
          *database.adapter, database.sync_mode, &item, &change, &failure);
      if (next == ws_next_result::no_more) {
        close_sync(database);
        ++ctx_.send_index;
        break;
      }
      if (next == ws_next_result::failed) {
        ws_release_item(&item);
        if (failure == WS_TRACKER_NO_MEMORY) {
          fail(WSYNC_ERROR_NO_MEMORY);
        } else {
          fail(wsync_adapter_error(failure));
          observer().next_item_failed(static_cast<int>(database.type_bit));
        }
        return;
      }
      if (!begin_changes()) {
        ws_release_item(&item);
        return;
      }

      const char* data = change.data;
      std::uint32_t length = change.data_length;
      char* encoded = nullptr;
      if (database.encrypt == 1 && change.kind != WSYNC_CMD_DELETE) {
        std::size_t encoded_length = 0;
        if (wsync_item_encode(data, length, ctx_.item_key, &encoded, &encoded_length) !=
            WSYNC_ITEM_OK) {
          ws_release_item(&item);
          fail(WSYNC_ERROR_NO_MEMORY);
          return;
        }
        data = encoded;
        length = static_cast<std::uint32_t>(encoded_length);
      }
      wsync_item_out out;
      out.kind = change.kind;
      out.content_type = database.content_type;
      out.luid = change.luid.data() != nullptr ? change.luid : std::string_view("");
      out.data = reinterpret_cast<const unsigned char*>(data);
      out.total_length = length;
      wsync_item_plan plan;
      const int result = wsync_write_item_command(builder, out, has_last_chunk, &plan);
      bool kept = true;
      if (result == WSYNC_WRITE_OK && plan.fit != wsync_item_fit::whole) {
        kept =
            keep_outgoing(ctx_.send_index, change.kind, out.luid, data, length, plan.chunk_length);
      }
      std::free(encoded);
      ws_release_item(&item);
      if (!written(result) || !kept) return;
      if (plan.fit == wsync_item_fit::whole) {
        wrote_item = true;
        progress_ = true;
        continue;
      }
      // Cut into a chunk, or no room left: the rest goes in the next message.
      if (plan.fit == wsync_item_fit::chunk) {
        wrote_item = true;
        progress_ = true;
      }
      close_sync(database);
      message_full(wrote_item);
      return;
    }
  }
  if (!written(wsync_write_final(builder))) return;
  observer().send_end();
  ctx_.state = wsync_state::SENT;
}
