#pragma once

// Credentials of a run: the auth kinds and their scheme names, the text a
// Cred's Data carries, the answer to the server's verdict on the SyncHdr
// (challenge and retry), and the item key that a RespURI's session id sets.

#include <cstddef>
#include <cstdint>

#include "item_cipher.h"

constexpr uint8_t AUTH_BASIC = 1;
constexpr uint8_t AUTH_MD5 = 2;
constexpr uint8_t AUTH_QUMO = 3;

// Results of building a credential text or decoding a nonce.
constexpr int WSYNC_AUTH_OK = 0;
constexpr int WSYNC_AUTH_NO_MEMORY = 6;

// The Cred's Meta Format.
inline constexpr char WSYNC_CRED_FORMAT[] = "b64";

// Scheme name of an auth kind, written as the Cred's Meta Type. A kind other
// than the three is written as basic, as its credential text is.
const char* wsync_auth_type(uint8_t auth_kind);

// Auth kind a challenge's Type names: a case-insensitive match of the whole
// scheme name at the start of the text. A missing (null) Type, or one that
// names none of them, counts as AUTH_BASIC.
uint8_t wsync_auth_kind_of_type(const char* type, size_t length);

// User and password are zero-terminated copies from the C allocator. The
// nonce, when one is held, is a buffer from the C allocator with a zero byte
// after its `nonce_length` bytes; null when none is held. A held nonce may
// be empty.
struct wsync_credentials {
  char* user = nullptr;
  char* password = nullptr;
  uint8_t* nonce = nullptr;
  size_t nonce_length = 0;
  uint8_t auth_kind = AUTH_BASIC;

  wsync_credentials() = default;
  ~wsync_credentials();
  wsync_credentials(const wsync_credentials&) = delete;
  wsync_credentials& operator=(const wsync_credentials&) = delete;
};

// Copies user and password (null reads as empty), sets the auth kind and drops
// any nonce. False when memory ran out; the record is then left empty.
bool wsync_credentials_set(wsync_credentials* credentials, const char* user, const char* password,
                           uint8_t auth_kind);
void wsync_credentials_clear(wsync_credentials* credentials);
void wsync_credentials_drop_nonce(wsync_credentials* credentials);

// The text of the Cred's Data for the current auth kind and nonce, in a
// zero-terminated buffer from the C allocator that the caller frees:
// - AUTH_BASIC, and AUTH_MD5 or AUTH_QUMO without a nonce: base64 of
//   user ":" password;
// - AUTH_MD5 with a nonce: base64 of MD5(base64(MD5(user ":" password)) ":" nonce);
// - AUTH_QUMO with a nonce: base64 of the XXTEA encryption of
//   user ":" nonce ":" password under the key MD5(password).
// None of them is folded. WSYNC_AUTH_OK or WSYNC_AUTH_NO_MEMORY.
int wsync_credential_text(const wsync_credentials& credentials, char** text, size_t* length);

// Decodes a challenge's NextNonce: base64 when the Chal's Format is "b64"
// (any case), quoted-printable otherwise (also without a Format). The result
// is a buffer from the C allocator with a zero byte after it.
// WSYNC_AUTH_OK or WSYNC_AUTH_NO_MEMORY.
int wsync_decode_nonce(const char* format, size_t format_length, const char* text, size_t length,
                       uint8_t** nonce, size_t* nonce_length);

// The Chal of a Status answering the SyncHdr, as texts of the received
// message; a null pointer is an element that was not there.
struct wsync_challenge {
  const char* type = nullptr;  // MetInf Type
  size_t type_length = 0;
  const char* format = nullptr;  // MetInf Format
  size_t format_length = 0;
  const char* next_nonce = nullptr;  // MetInf NextNonce
  size_t next_nonce_length = 0;
};

// Where the session stands with its credentials when a Status for its
// SyncHdr arrives: the first package is unanswered, the package sent again
// after a challenge is unanswered, or the credentials were already settled.
enum wsync_auth_phase {
  WSYNC_AUTH_FIRST_TRY,
  WSYNC_AUTH_RETRIED,
  WSYNC_AUTH_SETTLED,
};

enum wsync_header_verdict {
  WSYNC_HEADER_NO_CHANGE,  // nothing to do
  WSYNC_HEADER_ACCEPTED,   // the credentials were accepted
  WSYNC_HEADER_RETRY,      // send the first package again, with a Cred built now
  WSYNC_HEADER_FAILED,     // the run fails with `error`
};

struct wsync_header_outcome {
  wsync_header_verdict verdict;
  uint32_t error;  // 0xC002 refused, 0xC003 refused with 402, 0xA010 memory
};

// Answers the status code of a Status for the SyncHdr:
// - 200 or 212 while the credentials are unanswered: accepted;
// - 401 or 407 on the first try: an AUTH_BASIC account whose challenge names
//   "syncml:auth-md5" turns to AUTH_MD5 for the rest of the run; then, for
//   AUTH_MD5 or AUTH_QUMO, the held nonce is replaced by the challenge's
//   decoded NextNonce (none when it has none) and the package is sent again.
//   Any other kind, and a 401 or 407 after the retry, is refused (0xC002);
// - 402: refused (0xC003); any other code: refused (0xC002).
// A NextNonce of a Status that accepts the credentials is not used.
wsync_header_outcome wsync_answer_header_status(wsync_credentials* credentials, uint32_t status,
                                                const wsync_challenge& challenge,
                                                wsync_auth_phase phase);

// A RespURI arrived: under AUTH_QUMO, when the text holds "sid=", the item
// key becomes MD5(password ":" S), S being everything after the first
// "sid=". True when the key was set; otherwise it is left as it was.
bool wsync_apply_resp_uri(const wsync_credentials& credentials, const char* resp_uri,
                          size_t length, wsync_item_key* key);

// Whether a server item is to be decrypted before it reaches the store:
// only under AUTH_QUMO, for an item whose MetInf Type starts with "en" (any
// case) and which has data.
bool wsync_item_is_encrypted(const wsync_credentials& credentials, const char* meta_type,
                             size_t type_length, size_t data_length);
