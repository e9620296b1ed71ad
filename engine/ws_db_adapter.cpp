#include "ws_db_adapter.h"

namespace {
constexpr std::int32_t kStatusCommandFailed = 500;
}

ws_db_adapter::~ws_db_adapter() = default;

int ws_db_adapter::init() {
  adds_confirmed = 0;
  replaces_confirmed = 0;
  deletes_confirmed = 0;
  client_failed = 0;
  client_answered = 0;
  server_adds_applied = 0;
  server_replaces_applied = 0;
  server_deletes_applied = 0;
  server_failed = 0;
  server_received = 0;
  server_expected = -1;
  return 0;
}

int ws_db_adapter::item_count(int* out) {
  if (out != nullptr) *out = 0;
  return WS_DB_REFUSED;
}

int ws_db_adapter::next_item(ws_db_item* item, bool) {
  if (item != nullptr) item->status = kStatusCommandFailed;
  return WS_DB_REFUSED;
}

int ws_db_adapter::add_item(ws_db_item* item) {
  if (item != nullptr) item->status = kStatusCommandFailed;
  return WS_DB_REFUSED;
}

int ws_db_adapter::replace_item(ws_db_item* item) {
  if (item != nullptr) item->status = kStatusCommandFailed;
  return WS_DB_REFUSED;
}

int ws_db_adapter::delete_item(ws_db_item* item) {
  if (item != nullptr) item->status = kStatusCommandFailed;
  return WS_DB_REFUSED;
}

int ws_db_adapter::next_item_again(ws_db_item* item, bool first) { return next_item(item, first); }
