#pragma once

// Authentication schemes of a run and their names on the wire.

#include <cstdint>
#include <string_view>

constexpr std::uint8_t AUTH_BASIC = 1;
constexpr std::uint8_t AUTH_MD5 = 2;
constexpr std::uint8_t AUTH_QUMO = 3;

// "syncml:auth-basic", "syncml:auth-md5", "syncml:auth-qumo1.0"; null for
// any other kind.
const char* wsync_auth_type_name(std::uint8_t auth_kind);

// The scheme a challenge's Type names: the first scheme name that is a
// case-insensitive prefix of the text. A missing or unknown Type is
// AUTH_BASIC.
std::uint8_t wsync_auth_kind_from_type(std::string_view type);
