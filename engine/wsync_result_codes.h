#pragma once

// The result codes of a run (bits 12 to 15 a category, bits 0 to 11 a
// detail number) that the session and its handle produce.

#include <cstdint>

constexpr std::uint32_t WSYNC_RESULT_OK = 0;

// Category bits: a code whose category is 0 is no error.
constexpr std::uint32_t WSYNC_RESULT_CATEGORY_MASK = 0xF000;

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
