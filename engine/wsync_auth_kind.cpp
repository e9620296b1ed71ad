#include "wsync_auth_kind.h"

#include "syncml_text.h"

const char* wsync_auth_type_name(std::uint8_t auth_kind) {
  switch (auth_kind) {
    case AUTH_BASIC: return "syncml:auth-basic";
    case AUTH_MD5: return "syncml:auth-md5";
    case AUTH_QUMO: return "syncml:auth-qumo1.0";
    default: return nullptr;
  }
}

std::uint8_t wsync_auth_kind_from_type(std::string_view type) {
  for (std::uint8_t kind : {AUTH_BASIC, AUTH_MD5, AUTH_QUMO}) {
    if (wsync_prefix_matches(type, wsync_auth_type_name(kind))) return kind;
  }
  return AUTH_BASIC;
}
