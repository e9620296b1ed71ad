#include "wsync_auth.h"

#include <cstdlib>
#include <cstring>

#include "base64.h"
#include "md5.h"
#include "quoted_printable.h"
#include "xxtea.h"

namespace {

constexpr uint32_t kCredentialsRefused = 0xC002;
constexpr uint32_t kAccountRefused = 0xC003;
constexpr uint32_t kNoMemory = 0xA010;

struct Scheme {
  uint8_t kind;
  const char* type;
};
constexpr Scheme kSchemes[] = {
    {AUTH_BASIC, "syncml:auth-basic"},
    {AUTH_MD5, "syncml:auth-md5"},
    {AUTH_QUMO, "syncml:auth-qumo1.0"},
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` starts with `name`, ignoring case; a shorter text never does.
bool starts_with_nocase(const char* text, size_t length, const char* name) {
  const size_t name_length = std::strlen(name);
  if (!text || length < name_length) return false;
  for (size_t i = 0; i < name_length; ++i) {
    if (lower(text[i]) != lower(name[i])) return false;
  }
  return true;
}

bool equals_nocase(const char* text, size_t length, const char* name) {
  return length == std::strlen(name) && starts_with_nocase(text, length, name);
}

char* copy_text(const char* text) {
  if (!text) text = "";
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

const char* text_or_empty(const char* text) { return text ? text : ""; }

// Base64 of `length` bytes, unfolded, in a buffer from the C allocator.
int encode_unfolded(const void* data, size_t length, char** text, size_t* text_length) {
  const size_t encoded_length = ws_base64_encode(data, length, WS_BASE64_UNFOLDED, nullptr, 0);
  auto* encoded = static_cast<char*>(std::malloc(encoded_length + 1));
  if (!encoded) return WSYNC_AUTH_NO_MEMORY;
  ws_base64_encode(data, length, WS_BASE64_UNFOLDED, encoded, encoded_length + 1);
  *text = encoded;
  *text_length = encoded_length;
  return WSYNC_AUTH_OK;
}

int basic_text(const char* user, const char* password, char** text, size_t* length) {
  const size_t user_length = std::strlen(user);
  const size_t password_length = std::strlen(password);
  const size_t joined_length = user_length + 1 + password_length;
  auto* joined = static_cast<char*>(std::malloc(joined_length));
  if (!joined) return WSYNC_AUTH_NO_MEMORY;
  std::memcpy(joined, user, user_length);
  joined[user_length] = ':';
  std::memcpy(joined + user_length + 1, password, password_length);
  const int result = encode_unfolded(joined, joined_length, text, length);
  std::free(joined);
  return result;
}

int md5_text(const char* user, const char* password, const uint8_t* nonce, size_t nonce_length,
             char** text, size_t* length) {
  uint8_t digest[WS_MD5_DIGEST_LENGTH];
  ws_md5_context md5;
  ws_md5_init(&md5);
  ws_md5_update(&md5, user, std::strlen(user));
  ws_md5_update(&md5, ":", 1);
  ws_md5_update(&md5, password, std::strlen(password));
  ws_md5_final(&md5, digest);

  char user_digest[25];  // 24 base64 characters of a 16-byte digest
  const size_t user_digest_length =
      ws_base64_encode(digest, sizeof digest, WS_BASE64_UNFOLDED, user_digest, sizeof user_digest);

  ws_md5_init(&md5);
  ws_md5_update(&md5, user_digest, user_digest_length);
  ws_md5_update(&md5, ":", 1);
  ws_md5_update(&md5, nonce, nonce_length);
  ws_md5_final(&md5, digest);
  return encode_unfolded(digest, sizeof digest, text, length);
}

int qumo_text(const char* user, const char* password, const uint8_t* nonce, size_t nonce_length,
              char** text, size_t* length) {
  const size_t user_length = std::strlen(user);
  const size_t password_length = std::strlen(password);
  const size_t plain_length = user_length + 1 + nonce_length + 1 + password_length;
  const size_t encrypted_length = ws_xxtea_encrypted_length(plain_length);
  // The plain text is built in place and encrypted over itself.
  auto* buffer = static_cast<uint8_t*>(std::malloc(encrypted_length));
  if (!buffer) return WSYNC_AUTH_NO_MEMORY;
  uint8_t* p = buffer;
  std::memcpy(p, user, user_length);
  p += user_length;
  *p++ = ':';
  if (nonce_length > 0) std::memcpy(p, nonce, nonce_length);
  p += nonce_length;
  *p++ = ':';
  std::memcpy(p, password, password_length);

  uint8_t key[WS_MD5_DIGEST_LENGTH];
  ws_md5(password, password_length, key);
  int result = WSYNC_AUTH_NO_MEMORY;
  if (ws_xxtea_encrypt(buffer, plain_length, key, buffer, encrypted_length)) {
    result = encode_unfolded(buffer, encrypted_length, text, length);
  }
  std::free(buffer);
  return result;
}

}  // namespace

const char* wsync_auth_type(uint8_t auth_kind) {
  for (const Scheme& scheme : kSchemes) {
    if (scheme.kind == auth_kind) return scheme.type;
  }
  return kSchemes[0].type;
}

uint8_t wsync_auth_kind_of_type(const char* type, size_t length) {
  for (const Scheme& scheme : kSchemes) {
    if (starts_with_nocase(type, length, scheme.type)) return scheme.kind;
  }
  return AUTH_BASIC;
}

wsync_credentials::~wsync_credentials() { wsync_credentials_clear(this); }

bool wsync_credentials_set(wsync_credentials* credentials, const char* user, const char* password,
                           uint8_t auth_kind) {
  wsync_credentials_clear(credentials);
  char* user_copy = copy_text(user);
  char* password_copy = copy_text(password);
  if (!user_copy || !password_copy) {
    std::free(user_copy);
    std::free(password_copy);
    return false;
  }
  credentials->user = user_copy;
  credentials->password = password_copy;
  credentials->auth_kind = auth_kind;
  return true;
}

void wsync_credentials_clear(wsync_credentials* credentials) {
  std::free(credentials->user);
  std::free(credentials->password);
  credentials->user = nullptr;
  credentials->password = nullptr;
  wsync_credentials_drop_nonce(credentials);
}

void wsync_credentials_drop_nonce(wsync_credentials* credentials) {
  std::free(credentials->nonce);
  credentials->nonce = nullptr;
  credentials->nonce_length = 0;
}

int wsync_credential_text(const wsync_credentials& credentials, char** text, size_t* length) {
  *text = nullptr;
  *length = 0;
  const char* user = text_or_empty(credentials.user);
  const char* password = text_or_empty(credentials.password);
  if (credentials.nonce) {
    if (credentials.auth_kind == AUTH_MD5) {
      return md5_text(user, password, credentials.nonce, credentials.nonce_length, text, length);
    }
    if (credentials.auth_kind == AUTH_QUMO) {
      return qumo_text(user, password, credentials.nonce, credentials.nonce_length, text, length);
    }
  }
  return basic_text(user, password, text, length);
}

int wsync_decode_nonce(const char* format, size_t format_length, const char* text, size_t length,
                       uint8_t** nonce, size_t* nonce_length) {
  *nonce = nullptr;
  *nonce_length = 0;
  const bool base64 = equals_nocase(format, format_length, "b64");
  const size_t decoded_length =
      base64 ? ws_base64_decode(text, length, nullptr, 0) : ws_qp_decode(text, length, nullptr, 0);
  auto* decoded = static_cast<uint8_t*>(std::malloc(decoded_length + 1));
  if (!decoded) return WSYNC_AUTH_NO_MEMORY;
  if (base64) {
    ws_base64_decode(text, length, decoded, decoded_length + 1);
  } else {
    ws_qp_decode(text, length, decoded, decoded_length + 1);
  }
  *nonce = decoded;
  *nonce_length = decoded_length;
  return WSYNC_AUTH_OK;
}

wsync_header_outcome wsync_answer_header_status(wsync_credentials* credentials, uint32_t status,
                                                const wsync_challenge& challenge,
                                                wsync_auth_phase phase) {
  const bool unanswered = phase == WSYNC_AUTH_FIRST_TRY || phase == WSYNC_AUTH_RETRIED;
  switch (status) {
    case 200:
    case 212:
      return {unanswered ? WSYNC_HEADER_ACCEPTED : WSYNC_HEADER_NO_CHANGE, 0};
    case 402:
      return {WSYNC_HEADER_FAILED, kAccountRefused};
    case 401:
    case 407:
      break;
    default:
      return {WSYNC_HEADER_FAILED, kCredentialsRefused};
  }

  if (phase != WSYNC_AUTH_FIRST_TRY) return {WSYNC_HEADER_FAILED, kCredentialsRefused};
  if (credentials->auth_kind == AUTH_BASIC &&
      wsync_auth_kind_of_type(challenge.type, challenge.type_length) == AUTH_MD5) {
    credentials->auth_kind = AUTH_MD5;
  }
  if (credentials->auth_kind != AUTH_MD5 && credentials->auth_kind != AUTH_QUMO) {
    return {WSYNC_HEADER_FAILED, kCredentialsRefused};
  }

  wsync_credentials_drop_nonce(credentials);
  if (challenge.next_nonce) {
    if (wsync_decode_nonce(challenge.format, challenge.format_length, challenge.next_nonce,
                           challenge.next_nonce_length, &credentials->nonce,
                           &credentials->nonce_length) != WSYNC_AUTH_OK) {
      return {WSYNC_HEADER_FAILED, kNoMemory};
    }
  }
  return {WSYNC_HEADER_RETRY, 0};
}

bool wsync_apply_resp_uri(const wsync_credentials& credentials, const char* resp_uri,
                          size_t length, wsync_item_key* key) {
  if (credentials.auth_kind != AUTH_QUMO || !resp_uri) return false;
  static constexpr char kSessionTag[] = "sid=";
  constexpr size_t kTagLength = sizeof kSessionTag - 1;
  for (size_t i = 0; i + kTagLength <= length; ++i) {
    if (std::memcmp(resp_uri + i, kSessionTag, kTagLength) == 0) {
      const size_t start = i + kTagLength;
      wsync_item_key_derive(credentials.password, resp_uri + start, length - start, key);
      return true;
    }
  }
  return false;
}

bool wsync_item_is_encrypted(const wsync_credentials& credentials, const char* meta_type,
                             size_t type_length, size_t data_length) {
  return credentials.auth_kind == AUTH_QUMO && data_length > 0 &&
         starts_with_nocase(meta_type, type_length, "en");
}
