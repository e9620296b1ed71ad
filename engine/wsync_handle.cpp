#include "wsync_handle.h"

#include <new>

#include "syncml_trace.h"
#include "wbxml_reader.h"
#include "win32/thread.h"
#include "wsync_auth.h"
#include "wsync_protocol.h"
#include "wsync_result_codes.h"
#include "wsync_store_kinds.h"

namespace {

bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

std::uint32_t seconds_now() {
  const long long ms = qm::platform::CurrentClock().unix_time_ms();
  return ms > 0 ? static_cast<std::uint32_t>(ms / 1000) : 0;
}

}  // namespace

wsync_handle::wsync_handle() : protocol_(std::make_unique<wsync_protocol>(context_)) {}

wsync_handle::~wsync_handle() {
  discard_databases();
  context_.builder.output.release();
}

void wsync_handle::discard_databases() {
  for (std::unique_ptr<wsync_database>& database : context_.databases) database.reset();
  context_.database_count = 0;
}

void wsync_handle::trace_outgoing(const wsync_buffer& message) {
  if (!wsync_debug_enabled()) return;
  // Credentials print as ***.
  wsync_trace trace(trace_file_ != nullptr ? trace_file_ : stdout);
  trace.begin(message.data, message.length);
  wbxml_reader reader;
  const int result = reader.read(message.data, message.length, trace);
  trace.finish();
  trace.report(result, reader.position);
}

void wsync_handle::set_status_handle(wsync_status_handle* status) { context_.status = status; }

bool wsync_handle::configure(const wsync_account* account, const wsync_db_config* first) {
  std::uint32_t refused = 0;
  if (account == nullptr || is_empty(account->user)) {
    refused = WSYNC_ERROR_USER_EMPTY;
  } else if (is_empty(account->password)) {
    refused = WSYNC_ERROR_PASSWORD_EMPTY;
  } else if (is_empty(account->device_id)) {
    refused = WSYNC_ERROR_DEVICE_ID_EMPTY;
  } else if (is_empty(account->server_url)) {
    refused = WSYNC_ERROR_URL_EMPTY;
  }
  if (refused != 0) {
    last_error_ = refused;
    return false;
  }
  wsync_builder& builder = context_.builder;
  try {
    if (!wsync_credentials_set(&context_.credentials, account->user, account->password,
                               account->auth_kind)) {
      throw std::bad_alloc();
    }
    builder.server_url = account->server_url;
    builder.device_id = account->device_id;
  } catch (const std::bad_alloc&) {
    context_.error = WSYNC_ERROR_NO_MEMORY;
    last_error_ = WSYNC_ERROR_NO_MEMORY;
    return false;
  }
  builder.next_cmd_id = 1;
  builder.next_msg_id = 1;
  builder.size_limit = WSYNC_DEFAULT_SIZE_LIMIT;
  context_.status = account->status_handle;
  discard_databases();
  return first != nullptr ? add_database(first) : true;
}

bool wsync_handle::add_database(const wsync_db_config* config) {
  std::uint32_t refused = 0;
  if (config == nullptr) {
    refused = WSYNC_ERROR_NO_DATABASE;
  } else {
    for (std::size_t i = 0; i < context_.database_count; ++i) {
      if (context_.databases[i]->type_bit == config->type_bit)
        refused = WSYNC_ERROR_DUPLICATE_STORE;
    }
    if (refused != 0) {
    } else if (config->remote_name == nullptr) {
      refused = WSYNC_ERROR_NO_REMOTE_NAME;
    } else if (config->change_file_path == nullptr) {
      refused = WSYNC_ERROR_NO_CHANGE_FILE;
    } else if (config->adapter == nullptr) {
      refused = WSYNC_ERROR_NO_ADAPTER;
    }
  }
  if (refused != 0) {
    last_error_ = refused;
    return false;
  }
  const wsync_store_kind* kind = wsync_find_store_kind(config->type_bit);
  if (kind == nullptr || config->encrypt > 1) return false;
  if (context_.database_count == WSYNC_MAX_DATABASES) {
    last_error_ = WSYNC_ERROR_INTERNAL;
    return false;
  }
  try {
    auto database = std::make_unique<wsync_database>();
    database->sync_mode = config->sync_mode;
    database->type_bit = config->type_bit;
    database->resume = config->resume;
    database->remote_name = config->remote_name;
    database->encrypt = config->encrypt;
    database->adapter = config->adapter;
    database->local_name = kind->local_name;
    database->content_type = std::string(config->encrypt == 1 ? "en" : "") + kind->content_type;
    database->change_file_path = config->change_file_path;
    database->last_anchor = 0;
    database->next_anchor = seconds_now();
    context_.databases[context_.database_count++] = std::move(database);
  } catch (const std::bad_alloc&) {
    last_error_ = WSYNC_ERROR_NO_MEMORY;
    return false;
  }
  return true;
}

const wsync_buffer* wsync_handle::begin() {
  wsync_buffer& message = context_.builder.output;
  if (message.data == nullptr && message.create(WSYNC_MESSAGE_INITIAL_CAPACITY) != 0) {
    return nullptr;
  }
  protocol_->begin_run();
  last_error_ = context_.error;
  debug_.open(debug_file_name_.c_str());
  if (context_.state == wsync_state::FAILED) return nullptr;
  debug_.append(message.data, message.length);
  trace_outgoing(message);
  return &message;
}

const wsync_buffer* wsync_handle::respond(const unsigned char* body, std::uint32_t length) {
  if (context_.state == wsync_state::FAILED || context_.state == wsync_state::DONE) return nullptr;
  debug_.append(body, length);
  protocol_->process(body, length);
  last_error_ = context_.error;
  if (context_.state == wsync_state::FAILED || context_.state == wsync_state::DONE) return nullptr;
  const wsync_buffer& message = context_.builder.output;
  debug_.append(message.data, message.length);
  trace_outgoing(message);
  return &message;
}

void wsync_handle::end() {
  const bool clean =
      context_.state == wsync_state::DONE && (context_.error & WSYNC_RESULT_CATEGORY_MASK) == 0;
  // A run that failed before any modification went out and before any
  // server command was applied changed nothing: its files stay byte for
  // byte as they were, so the next run is the one this run would have been.
  const bool write = clean || context_.changes_begun;
  bool all_written = true;
  for (std::size_t i = 0; i < context_.database_count; ++i) {
    wsync_database& database = *context_.databases[i];
    if (write) {
      ws_change_header header;
      header.version = WS_CHANGE_FILE_VERSION;
      header.store_type = static_cast<std::uint8_t>(database.type_bit);
      header.sync_mode = static_cast<std::uint8_t>(database.sync_mode);
      header.incomplete = clean ? 0 : 1;
      header.anchor = database.next_anchor;
      if (!database.changes.write(database.change_file_path, header)) all_written = false;
    }
    database.changes.reset();
  }
  // The old file stays where the new one could not be written, so the run
  // cannot count as finished; a run that failed keeps its own code.
  if (!all_written && (last_error_ & WSYNC_RESULT_CATEGORY_MASK) == 0) {
    last_error_ = WSYNC_ERROR_CHANGE_FILE;
  }
  discard_databases();
  context_.outgoing = wsync_outgoing_object{};
  context_.incoming = wsync_incoming_object{};
  context_.builder.output.release();
  debug_.close();
}
