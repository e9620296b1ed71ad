#pragma once

// The result codes of a run. A code is a 16-bit value in a 32-bit word:
// bits 12 to 15 are its category, bits 0 to 11 its detail number, and the
// detail number picks the text of the language table that describes it.
// The table below lists every code the engine produces; the add-in and the
// user-interface library read it to explain a failed run.

#include <cstdint>
#include <span>

constexpr std::uint32_t WSYNC_RESULT_OK = 0;

// Category bits: a code whose category is 0 is no error.
constexpr std::uint32_t WSYNC_RESULT_CATEGORY_MASK = 0xF000;

// Categories (bits 12 to 15).
constexpr std::uint32_t WSYNC_CATEGORY_ADAPTER = 0x7;   // a store refused to enumerate
constexpr std::uint32_t WSYNC_CATEGORY_INTERNAL = 0xA;  // memory, builder, transport timeout
constexpr std::uint32_t WSYNC_CATEGORY_PROTOCOL = 0xB;  // protocol, data and transport
constexpr std::uint32_t WSYNC_CATEGORY_SETUP = 0xC;     // configuration, credentials, connection

// configure and add_database.
constexpr std::uint32_t WSYNC_ERROR_USER_EMPTY = 0xC012;
constexpr std::uint32_t WSYNC_ERROR_PASSWORD_EMPTY = 0xC013;
constexpr std::uint32_t WSYNC_ERROR_URL_EMPTY = 0xC014;
constexpr std::uint32_t WSYNC_ERROR_DEVICE_ID_EMPTY = 0xC015;
constexpr std::uint32_t WSYNC_ERROR_NO_REMOTE_NAME = 0xC016;
constexpr std::uint32_t WSYNC_ERROR_NO_CHANGE_FILE = 0xC019;
constexpr std::uint32_t WSYNC_ERROR_NO_DATABASE = 0xC01B;
constexpr std::uint32_t WSYNC_ERROR_NO_ADAPTER = 0xB018;
constexpr std::uint32_t WSYNC_ERROR_DUPLICATE_STORE = 0xB01A;

// The protocol.
constexpr std::uint32_t WSYNC_ERROR_AUTH_REFUSED = 0xC002;
constexpr std::uint32_t WSYNC_ERROR_ACCOUNT_REFUSED = 0xC003;
constexpr std::uint32_t WSYNC_ERROR_ALERT_REFUSED = 0xC004;
constexpr std::uint32_t WSYNC_ERROR_UNKNOWN_TARGET = 0xB001;
constexpr std::uint32_t WSYNC_ERROR_OBJECT_SIZE = 0xB005;
constexpr std::uint32_t WSYNC_ERROR_OBJECT_CHUNK = 0xB006;
constexpr std::uint32_t WSYNC_ERROR_LIMIT_TOO_SMALL = 0xB008;
constexpr std::uint32_t WSYNC_ERROR_PROTOCOL = 0xB009;
constexpr std::uint32_t WSYNC_ERROR_BAD_VERSION = 0xB00A;
constexpr std::uint32_t WSYNC_ERROR_BAD_CHARSET = 0xB00B;
// Has a text, but the reader accepts every public id, so no run ends with it.
constexpr std::uint32_t WSYNC_ERROR_BAD_PUBLIC_ID = 0xB00C;
constexpr std::uint32_t WSYNC_ERROR_DECODE = 0xB00D;

// The engine itself.
constexpr std::uint32_t WSYNC_ERROR_NO_MEMORY = 0xA010;
constexpr std::uint32_t WSYNC_ERROR_INTERNAL = 0xA011;

// A store adapter refused to enumerate: this base ORed with the low 12 bits
// of the adapter's result.
constexpr std::uint32_t WSYNC_ERROR_ADAPTER_BASE = 0x7000;

constexpr std::uint32_t wsync_adapter_error(int adapter_result) {
  return WSYNC_ERROR_ADAPTER_BASE | (static_cast<std::uint32_t>(adapter_result) & 0xFFF);
}

// The transport.
constexpr std::uint32_t WSYNC_ERROR_RECEIVE = 0xBC01;
constexpr std::uint32_t WSYNC_ERROR_SEND = 0xBC02;
constexpr std::uint32_t WSYNC_ERROR_NOT_HTTP = 0xBC03;
constexpr std::uint32_t WSYNC_ERROR_NOT_CONNECTED = 0xCC04;
constexpr std::uint32_t WSYNC_ERROR_BAD_URL = 0xBC05;
constexpr std::uint32_t WSYNC_ERROR_CONNECTION_RESET = 0xBC06;
constexpr std::uint32_t WSYNC_ERROR_TIMEOUT = 0xAC07;
constexpr std::uint32_t WSYNC_ERROR_HTTP_STATUS = 0xBC08;
constexpr std::uint32_t WSYNC_ERROR_ABORTED = 0xCC0A;

// The run's change files: one could not be written, so the next run cannot
// rely on it ("Local Sync error", shown to the user rather than reported).
constexpr std::uint32_t WSYNC_ERROR_CHANGE_FILE = 0xCC09;

constexpr std::uint32_t wsync_result_category(std::uint32_t code) { return (code >> 12) & 0xF; }
constexpr std::uint32_t wsync_result_detail(std::uint32_t code) { return code & 0xFFF; }

// The language row of the text for a code, chosen by its detail number:
// 1 to 15 give rows 52 to 66, 16 gives 46, 17 gives 51, 18 to 27 give 67 to
// 76, 0xC01 to 0xC09 give 77 to 85, anything else 51 ("Unknow error").
int wsync_result_text_row(std::uint32_t code);

struct wsync_result_code {
  std::uint32_t code;
  // The code stands for a family: code ORed with any detail number.
  bool family;
  const char* raised_by;
  const char* meaning;
  // Language row of its text; -1 for a family, whose row follows the detail.
  int row;
};

// Every code the engine produces, grouped as configuration, session and
// transport codes.
std::span<const wsync_result_code> wsync_result_codes();
// The entry of a code (a family matches every code of its category), or
// null for a code the engine does not produce.
const wsync_result_code* wsync_find_result_code(std::uint32_t code);
