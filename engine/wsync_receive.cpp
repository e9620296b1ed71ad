// Applying the server's Sync: each Add, Replace and Delete goes through the
// store's adapter and the change tracker and is answered with a Status (and
// a Map for a new local item); large objects are gathered chunk by chunk.

#include <cstdlib>
#include <limits>
#include <new>

#include "wsync_protocol.h"
#include "wsync_result_codes.h"

namespace {

// A handler result that stops the walk: the adapter failed hard.
constexpr int kStopped = 2;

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

bool is_item_kind(int kind) {
  return kind == WSYNC_CMD_ADD || kind == WSYNC_CMD_REPLACE || kind == WSYNC_CMD_DELETE;
}

// What the adapter allocated for the engine, except the texts the session
// lent it.
void release_applied(ws_db_item* item, const char* lent_luid, const char* lent_data) {
  if (item->owned != 0) {
    if (item->luid != lent_luid) std::free(const_cast<char*>(item->luid));
    if (item->data != lent_data) std::free(const_cast<char*>(item->data));
  }
  *item = ws_db_item{};
}

}  // namespace

void wsync_protocol::answer_item(int kind, std::string_view cmd_id, std::string_view server_id,
                                 std::string_view local_id, std::uint32_t code) {
  wsync_status_out status;
  status.cmd_kind = kind;
  status.cmd_ref = cmd_id;
  status.source_ref = server_id;
  status.target_ref = local_id;
  status.code = code;
  written(wsync_write_item_status(ctx_.builder, status));
}

int wsync_protocol::sync(const wsync_received& message, const wsync_command_record& record,
                         const wsync_item_command* items, std::size_t count) {
  if (!header_seen_) return kStopped;
  if (!reply_open_ || ctx_.state == wsync_state::FAILED) return 0;
  auto refuse_all = [&] {
    answer_command(message, record, WSYNC_CMD_SYNC, 500);
    for (std::size_t i = 0; i < count; ++i) {
      answer_item(items[i].kind, message.text(items[i].cmd_id), message.text(items[i].source),
                  message.text(items[i].target), 500);
    }
  };
  const wsync_state state = ctx_.state;
  if (state != wsync_state::SENT && state != wsync_state::RECEIVING &&
      state != wsync_state::CLOSING) {
    refuse_all();
    return 0;
  }
  ctx_.state = wsync_state::RECEIVING;
  std::size_t index = 0;
  wsync_database* database = database_named(message.text(record.target), &index);
  if (database == nullptr) {
    refuse_all();
    note_error(WSYNC_ERROR_UNKNOWN_TARGET);
    observer().unknown_database();
    return 0;
  }
  answer_command(message, record, WSYNC_CMD_SYNC, 200);
  ws_db_adapter& adapter = *database->adapter;
  if (record.number_of_changes_text.present && adapter.server_expected < 0) {
    adapter.server_expected = static_cast<std::int32_t>(std::min<std::uint32_t>(
        record.number_of_changes, std::numeric_limits<std::int32_t>::max()));
  }
  return sync_items(message, *database, index, items, count);
}

int wsync_protocol::sync_items(const wsync_received& message, wsync_database& database,
                               std::size_t index, const wsync_item_command* items,
                               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const wsync_item_command& item = items[i];
    if (!is_item_kind(item.kind)) continue;
    if (ctx_.incoming.active) {
      if (const int result = continue_incoming(message, database, item); result != 0) {
        return result;
      }
      continue;
    }
    const std::string_view data = message.text(item.data);
    const bool chunked = item.kind != WSYNC_CMD_DELETE && item.more_data;
    if (chunked) {
      // The first chunk of a large object: the rest follows in the next
      // message, so nothing may follow it in this Sync.
      if (i + 1 != count) {
        answer_item(item.kind, message.text(item.cmd_id), message.text(item.source),
                    message.text(item.target), 500);
        append_alert(223, false);
        note_error(WSYNC_ERROR_OBJECT_CHUNK);
        observer().large_object_failed();
        continue;
      }
      wsync_incoming_object& object = ctx_.incoming;
      try {
        object.database = index;
        object.kind = item.kind;
        object.cmd_id.assign(message.text(item.cmd_id));
        object.has_server_id = item.source.present;
        object.server_id.assign(message.text(item.source));
        object.has_local_id = item.target.present;
        object.local_id.assign(message.text(item.target));
        object.type.assign(message.text(item.type));
        object.total = item.size;
        object.received = data.size();
        object.data.assign(data.substr(0, std::min<std::size_t>(data.size(), item.size)));
      } catch (const std::bad_alloc&) {
        ctx_.incoming = wsync_incoming_object{};
        fail(WSYNC_ERROR_NO_MEMORY);
        return 0;
      }
      object.active = true;
      progress_ = true;
      answer_item(item.kind, message.text(item.cmd_id), message.text(item.source),
                  message.text(item.target), 213);
      continue;
    }
    if (item.kind != WSYNC_CMD_DELETE && item.has_size && item.size != data.size()) {
      // A whole object in one chunk whose size is not the declared one.
      answer_item(item.kind, message.text(item.cmd_id), message.text(item.source),
                  message.text(item.target), 424);
      note_error(WSYNC_ERROR_OBJECT_SIZE);
      observer().large_object_failed();
      continue;
    }
    server_item whole;
    whole.kind = item.kind;
    whole.cmd_id = message.text(item.cmd_id);
    whole.server_id = message.text(item.source);
    whole.local_id = message.text(item.target);
    whole.type = message.text(item.type);
    whole.data = data;
    if (!apply_server_item(database, whole)) return kStopped;
  }
  return 0;
}

int wsync_protocol::continue_incoming(const wsync_received& message, wsync_database& database,
                                      const wsync_item_command& item) {
  wsync_incoming_object& object = ctx_.incoming;
  const bool by_server_id = object.has_server_id && item.source.present;
  const bool same = by_server_id ? object.server_id == message.text(item.source)
                                 : object.local_id == message.text(item.target);
  if (!same) {
    // Another item before the object was complete: the object is lost and
    // this chunk is not used.
    answer_item(object.kind, object.cmd_id, object.has_server_id ? object.server_id : "",
                object.has_local_id ? object.local_id : "", 500);
    object = wsync_incoming_object{};
    append_alert(223, false);
    note_error(WSYNC_ERROR_OBJECT_CHUNK);
    observer().large_object_failed();
    return 0;
  }
  const std::string_view data = message.text(item.data);
  const std::size_t room =
      object.total > object.data.size() ? object.total - object.data.size() : 0;
  try {
    object.data.append(data.substr(0, std::min(room, data.size())));
  } catch (const std::bad_alloc&) {
    object = wsync_incoming_object{};
    fail(WSYNC_ERROR_NO_MEMORY);
    return 0;
  }
  object.received += data.size();
  progress_ = true;
  if (item.more_data) {
    answer_item(item.kind, message.text(item.cmd_id), message.text(item.source),
                message.text(item.target), 213);
    return 0;
  }
  // The last chunk.
  if (object.received != object.total) {
    answer_item(item.kind, message.text(item.cmd_id), message.text(item.source),
                message.text(item.target), 424);
    object = wsync_incoming_object{};
    note_error(WSYNC_ERROR_OBJECT_SIZE);
    observer().large_object_failed();
    return 0;
  }
  const wsync_incoming_object whole_object = std::move(object);
  object = wsync_incoming_object{};
  server_item whole;
  whole.kind = whole_object.kind;
  whole.cmd_id = message.text(item.cmd_id);
  whole.server_id = item.source.present          ? message.text(item.source)
                    : whole_object.has_server_id ? std::string_view(whole_object.server_id)
                                                 : std::string_view();
  whole.local_id = item.target.present         ? message.text(item.target)
                   : whole_object.has_local_id ? std::string_view(whole_object.local_id)
                                               : std::string_view();
  whole.type = whole_object.type;
  whole.data = whole_object.data;
  return apply_server_item(database, whole) ? 0 : kStopped;
}

bool wsync_protocol::apply_server_item(wsync_database& database, const server_item& item) {
  if (!begin_changes()) return false;
  const int type_bit = static_cast<int>(database.type_bit);
  std::string_view data = item.data;
  std::uint8_t* decoded = nullptr;
  if (data.data() != nullptr &&
      wsync_item_is_encrypted(ctx_.credentials, item.type.data(), item.type.size(), data.size())) {
    std::size_t decoded_length = 0;
    const int result =
        wsync_item_decode(data.data(), data.size(), ctx_.item_key, &decoded, &decoded_length);
    if (result != WSYNC_ITEM_OK) {
      ++database.adapter->server_received;
      ++database.adapter->server_failed;
      if (result == WSYNC_ITEM_NO_MEMORY) {
        fail(WSYNC_ERROR_NO_MEMORY);
        return false;
      }
      answer_item(item.kind, item.cmd_id, item.server_id, item.local_id, 500);
      observer().local_db_change(type_bit, status_kind(item.kind), nullptr, 0, 500);
      progress_ = true;
      return true;
    }
    data = std::string_view(reinterpret_cast<const char*>(decoded), decoded_length);
  }

  ws_db_item applied;
  if (data.data() != nullptr) {
    applied.data = data.data();
    applied.data_length = static_cast<std::uint32_t>(data.size());
  }
  if (item.local_id.data() != nullptr) {
    applied.luid = item.local_id.data();
    applied.luid_length = static_cast<std::uint32_t>(item.local_id.size());
  }
  const char* lent_luid = applied.luid;
  const char* lent_data = applied.data;
  const int result = database.changes.apply_incoming(item.kind, *database.adapter, &applied);
  if (result != WS_DB_OK && result != WS_DB_REFUSED && result != WS_DB_FAILED) {
    release_applied(&applied, lent_luid, lent_data);
    std::free(decoded);
    if (result == WS_TRACKER_NO_MEMORY) {
      fail(WSYNC_ERROR_NO_MEMORY);
    } else {
      observer().adapter_failed(type_bit);
    }
    return false;
  }
  const std::uint32_t code = static_cast<std::uint32_t>(applied.status);
  answer_item(item.kind, item.cmd_id, item.server_id, item.local_id, code);
  const bool mapped = item.kind == WSYNC_CMD_ADD || (item.kind == WSYNC_CMD_REPLACE && code == 201);
  if (result == WS_DB_OK && mapped && !item.server_id.empty()) {
    const std::string_view local_id =
        applied.luid != nullptr ? std::string_view(applied.luid, applied.luid_length) : "";
    written(wsync_write_map(ctx_.builder, database.remote_name, database.local_name, item.server_id,
                            local_id));
  }
  observer().local_db_change(type_bit, status_kind(item.kind), applied.luid, 0,
                             static_cast<int>(applied.status));
  release_applied(&applied, lent_luid, lent_data);
  std::free(decoded);
  progress_ = true;
  return true;
}
