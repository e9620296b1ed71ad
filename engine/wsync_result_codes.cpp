#include "wsync_result_codes.h"

#include <array>

namespace {

constexpr int kUnknownErrorRow = 51;
constexpr int kMemoryRow = 46;

constexpr std::array<wsync_result_code, 33> kCodes{{
    {WSYNC_ERROR_USER_EMPTY, false, "configure", "user empty", 67},
    {WSYNC_ERROR_PASSWORD_EMPTY, false, "configure", "password empty", 68},
    {WSYNC_ERROR_URL_EMPTY, false, "configure", "server URL empty", 69},
    {WSYNC_ERROR_DEVICE_ID_EMPTY, false, "configure", "device id empty", 70},
    {WSYNC_ERROR_NO_REMOTE_NAME, false, "add_database", "no remote database name", 71},
    {WSYNC_ERROR_NO_CHANGE_FILE, false, "add_database", "no change-file path", 74},
    {WSYNC_ERROR_NO_DATABASE, false, "add_database", "no database descriptor", 76},
    {WSYNC_ERROR_NO_ADAPTER, false, "add_database", "no adapter", 73},
    {WSYNC_ERROR_DUPLICATE_STORE, false, "add_database",
     "a store of the same type bit was already added", 75},
    {WSYNC_ERROR_AUTH_REFUSED, false, "session",
     "credentials refused (SyncHdr status not 200/212, or 401/407 not retried or refused twice)",
     53},
    {WSYNC_ERROR_ACCOUNT_REFUSED, false, "session", "SyncHdr status 402", 54},
    {WSYNC_ERROR_ALERT_REFUSED, false, "session", "a store's Alert refused (status not 200 or 508)",
     55},
    {WSYNC_ERROR_UNKNOWN_TARGET, false, "session",
     "a server Sync names a database the run does not have", 52},
    {WSYNC_ERROR_OBJECT_SIZE, false, "session",
     "a received large object does not have the declared size", 56},
    {WSYNC_ERROR_OBJECT_CHUNK, false, "session",
     "a chunk of a large object came with another id or was not the last item", 57},
    {WSYNC_ERROR_LIMIT_TOO_SMALL, false, "session",
     "the server's message size limit leaves no room to make progress", 59},
    {WSYNC_ERROR_PROTOCOL, false, "session",
     "the server ended the exchange without its modifications for a two-way or from-server "
     "store, or the exchange stopped making progress",
     60},
    {WSYNC_ERROR_BAD_VERSION, false, "WBXML reader", "version byte above 3", 61},
    {WSYNC_ERROR_BAD_CHARSET, false, "WBXML reader", "charset not UTF-8", 62},
    {WSYNC_ERROR_DECODE, false, "WBXML reader",
     "any other decode failure, and a hard adapter failure while applying a server command", 64},
    {WSYNC_ERROR_NO_MEMORY, false, "everywhere", "memory exhausted", kMemoryRow},
    {WSYNC_ERROR_INTERNAL, false, "builder, add_database",
     "other failure while writing a message; no room for another store", kUnknownErrorRow},
    {WSYNC_ERROR_ADAPTER_BASE, true, "session",
     "the adapter's next_item returned a failure other than 1, 2 or 3 (detail = its low 12 bits)",
     -1},
    {WSYNC_ERROR_RECEIVE, false, "transport", "receive error", 77},
    {WSYNC_ERROR_SEND, false, "transport", "send error", 78},
    {WSYNC_ERROR_NOT_HTTP, false, "transport",
     "response is not HTTP, or its body exceeds 17408 bytes", 79},
    {WSYNC_ERROR_NOT_CONNECTED, false, "transport",
     "host name not resolved or connection not started", 80},
    {WSYNC_ERROR_BAD_URL, false, "transport", "server URL cannot be parsed", 81},
    {WSYNC_ERROR_CONNECTION_RESET, false, "transport",
     "connection closed before the response was complete, or a send failed", 82},
    {WSYNC_ERROR_TIMEOUT, false, "transport", "no activity for 60 seconds", 83},
    {WSYNC_ERROR_HTTP_STATUS, false, "transport",
     "HTTP status other than 200, or a reply that stays without a SyncML content type", 84},
    {WSYNC_ERROR_ABORTED, false, "transport", "run aborted", kUnknownErrorRow},
    {WSYNC_ERROR_CHANGE_FILE, false, "session",
     "a change file could not be marked or written (the old file stays as it was)", 85},
}};

}  // namespace

int wsync_result_text_row(std::uint32_t code) {
  const std::uint32_t detail = wsync_result_detail(code);
  if (detail >= 1 && detail <= 15) return static_cast<int>(51 + detail);
  if (detail == 16) return kMemoryRow;
  if (detail == 17) return kUnknownErrorRow;
  if (detail >= 18 && detail <= 27) return static_cast<int>(49 + detail);
  if (detail >= 0xC01 && detail <= 0xC09) return static_cast<int>(76 + (detail - 0xC00));
  return kUnknownErrorRow;
}

std::span<const wsync_result_code> wsync_result_codes() { return kCodes; }

const wsync_result_code* wsync_find_result_code(std::uint32_t code) {
  for (const wsync_result_code& entry : kCodes) {
    const bool match = entry.family ? code <= 0xFFFF && wsync_result_category(code) ==
                                                            wsync_result_category(entry.code)
                                    : code == entry.code;
    if (match) {
      return &entry;
    }
  }
  return nullptr;
}
