#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hex_bytes.h"
#include "wsync_auth.h"

namespace {

using qm::test::Hex;

std::string CredentialText(const wsync_credentials& credentials) {
  char* text = nullptr;
  size_t length = 0;
  EXPECT_EQ(wsync_credential_text(credentials, &text, &length), WSYNC_AUTH_OK);
  if (!text) return "<none>";
  EXPECT_EQ(std::strlen(text), length);
  std::string result(text, length);
  std::free(text);
  return result;
}

void HoldNonce(wsync_credentials* credentials, const std::string& nonce) {
  wsync_credentials_drop_nonce(credentials);
  credentials->nonce = static_cast<uint8_t*>(std::malloc(nonce.size() + 1));
  std::memcpy(credentials->nonce, nonce.c_str(), nonce.size() + 1);
  credentials->nonce_length = nonce.size();
}

std::string HeldNonce(const wsync_credentials& credentials) {
  if (!credentials.nonce) return "<none>";
  EXPECT_EQ(credentials.nonce[credentials.nonce_length], 0);
  return std::string(reinterpret_cast<char*>(credentials.nonce), credentials.nonce_length);
}

wsync_challenge Challenge(const char* type, const char* nonce, const char* format = nullptr) {
  wsync_challenge challenge;
  challenge.type = type;
  challenge.type_length = type ? std::strlen(type) : 0;
  challenge.next_nonce = nonce;
  challenge.next_nonce_length = nonce ? std::strlen(nonce) : 0;
  challenge.format = format;
  challenge.format_length = format ? std::strlen(format) : 0;
  return challenge;
}

TEST(WsyncAuth, SchemeNames) {
  EXPECT_STREQ(wsync_auth_type(AUTH_BASIC), "syncml:auth-basic");
  EXPECT_STREQ(wsync_auth_type(AUTH_MD5), "syncml:auth-md5");
  EXPECT_STREQ(wsync_auth_type(AUTH_QUMO), "syncml:auth-qumo1.0");
  EXPECT_STREQ(wsync_auth_type(0), "syncml:auth-basic");
  EXPECT_STREQ(WSYNC_CRED_FORMAT, "b64");
}

TEST(WsyncAuth, ChallengeTypeNamesAKindByCaseInsensitivePrefix) {
  const struct {
    const char* type;
    uint8_t kind;
  } cases[] = {
      {"syncml:auth-md5", AUTH_MD5},
      {"SyncML:Auth-MD5", AUTH_MD5},
      {"syncml:auth-md5-extra", AUTH_MD5},
      {"syncml:auth-md", AUTH_BASIC},  // shorter than the name: no match
      {"syncml:auth-qumo1.0", AUTH_QUMO},
      {"syncml:auth-qumo1", AUTH_BASIC},
      {"syncml:auth-basic", AUTH_BASIC},
      {"syncml:auth-x509", AUTH_BASIC},
      {"", AUTH_BASIC},
      {nullptr, AUTH_BASIC},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wsync_auth_kind_of_type(c.type, c.type ? std::strlen(c.type) : 0), c.kind)
        << (c.type ? c.type : "(null)");
  }
}

// Expected texts from the shell: `printf 'alice:s3cret' | base64`, and for the
// MD5 form B1=$(printf 'Bruce2:OhBehave' | openssl dgst -md5 -binary | base64);
// printf '%s:Nonce' "$B1" | openssl dgst -md5 -binary | base64. The QUMO
// text comes from the separate Python transcription of the cipher (see the
// XXTEA tests) over "alice:N0nce:s3cret" with key hashlib.md5(b"s3cret"),
// and Python's base64.
TEST(WsyncAuth, CredentialTextsByKindAndNonce) {
  wsync_credentials alice;
  ASSERT_TRUE(wsync_credentials_set(&alice, "alice", "s3cret", AUTH_BASIC));
  EXPECT_EQ(CredentialText(alice), "YWxpY2U6czNjcmV0");
  HoldNonce(&alice, "N0nce");
  EXPECT_EQ(CredentialText(alice), "YWxpY2U6czNjcmV0");  // basic ignores a nonce

  alice.auth_kind = AUTH_QUMO;
  EXPECT_EQ(CredentialText(alice), "RuetKAuNwGGz+WeogIaQ0trTBo/WZwLp");
  wsync_credentials_drop_nonce(&alice);
  EXPECT_EQ(CredentialText(alice), "YWxpY2U6czNjcmV0");

  wsync_credentials bruce;
  ASSERT_TRUE(wsync_credentials_set(&bruce, "Bruce2", "OhBehave", AUTH_MD5));
  EXPECT_EQ(CredentialText(bruce), "QnJ1Y2UyOk9oQmVoYXZl");
  HoldNonce(&bruce, "Nonce");
  EXPECT_EQ(CredentialText(bruce), "Zz6EivR3yeaaENcRN6lpAQ==");
}

// A configured MD5 account starts with the basic form, because no nonce is
// held yet; the server's challenge brings the nonce and the digest form.
TEST(WsyncAuth, Md5AccountFirstSendsTheBasicForm) {
  wsync_credentials bruce;
  ASSERT_TRUE(wsync_credentials_set(&bruce, "Bruce2", "OhBehave", AUTH_MD5));
  EXPECT_EQ(HeldNonce(bruce), "<none>");
  EXPECT_STREQ(wsync_auth_type(bruce.auth_kind), "syncml:auth-md5");
  EXPECT_EQ(CredentialText(bruce), "QnJ1Y2UyOk9oQmVoYXZl");

  const wsync_header_outcome outcome = wsync_answer_header_status(
      &bruce, 401, Challenge("syncml:auth-md5", "Nonce", "b64"), WSYNC_AUTH_FIRST_TRY);
  // "Nonce" read as base64 is not the text "Nonce"; without a Format it is.
  EXPECT_EQ(outcome.verdict, WSYNC_HEADER_RETRY);
  EXPECT_NE(HeldNonce(bruce), "Nonce");
  wsync_answer_header_status(&bruce, 401, Challenge("syncml:auth-md5", "Nonce"),
                             WSYNC_AUTH_FIRST_TRY);
  EXPECT_EQ(HeldNonce(bruce), "Nonce");
  EXPECT_EQ(CredentialText(bruce), "Zz6EivR3yeaaENcRN6lpAQ==");
}

// A basic account answered by a 401 naming MD5 is retried once with the
// digest; a second 401 ends the run.
TEST(WsyncAuth, BasicAccountRetriesOnceWithMd5) {
  wsync_credentials alice;
  ASSERT_TRUE(wsync_credentials_set(&alice, "alice", "s3cret", AUTH_BASIC));

  wsync_header_outcome outcome = wsync_answer_header_status(
      &alice, 401, Challenge("syncml:auth-md5", "=41bc"), WSYNC_AUTH_FIRST_TRY);
  EXPECT_EQ(outcome.verdict, WSYNC_HEADER_RETRY);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(alice.auth_kind, AUTH_MD5);
  EXPECT_EQ(HeldNonce(alice), "Abc");
  // B1=$(printf 'alice:s3cret' | openssl dgst -md5 -binary | base64);
  // printf '%s:Abc' "$B1" | openssl dgst -md5 -binary | base64
  EXPECT_EQ(CredentialText(alice), "hu1M0TyGxvIwclwVQrhQtw==");

  outcome = wsync_answer_header_status(&alice, 401, Challenge("syncml:auth-md5", "other"),
                                       WSYNC_AUTH_RETRIED);
  EXPECT_EQ(outcome.verdict, WSYNC_HEADER_FAILED);
  EXPECT_EQ(outcome.error, 0xC002u);
}

TEST(WsyncAuth, HeaderStatusTable) {
  const struct {
    uint8_t kind;
    uint32_t status;
    const char* type;
    wsync_auth_phase phase;
    wsync_header_verdict verdict;
    uint32_t error;
    uint8_t kind_after;
  } cases[] = {
      {AUTH_BASIC, 200, nullptr, WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_ACCEPTED, 0, AUTH_BASIC},
      {AUTH_BASIC, 212, nullptr, WSYNC_AUTH_RETRIED, WSYNC_HEADER_ACCEPTED, 0, AUTH_BASIC},
      {AUTH_BASIC, 200, nullptr, WSYNC_AUTH_SETTLED, WSYNC_HEADER_NO_CHANGE, 0, AUTH_BASIC},
      {AUTH_BASIC, 407, "syncml:auth-md5", WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_RETRY, 0, AUTH_MD5},
      {AUTH_BASIC, 401, "syncml:auth-basic", WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_FAILED, 0xC002,
       AUTH_BASIC},
      {AUTH_BASIC, 401, nullptr, WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_FAILED, 0xC002, AUTH_BASIC},
      {AUTH_BASIC, 401, "syncml:auth-qumo1.0", WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_FAILED, 0xC002,
       AUTH_BASIC},
      {AUTH_MD5, 401, "syncml:auth-basic", WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_RETRY, 0, AUTH_MD5},
      {AUTH_QUMO, 401, "syncml:auth-md5", WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_RETRY, 0, AUTH_QUMO},
      {AUTH_QUMO, 407, nullptr, WSYNC_AUTH_RETRIED, WSYNC_HEADER_FAILED, 0xC002, AUTH_QUMO},
      {AUTH_MD5, 401, "syncml:auth-md5", WSYNC_AUTH_SETTLED, WSYNC_HEADER_FAILED, 0xC002, AUTH_MD5},
      {AUTH_BASIC, 402, nullptr, WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_FAILED, 0xC003, AUTH_BASIC},
      {AUTH_BASIC, 403, nullptr, WSYNC_AUTH_FIRST_TRY, WSYNC_HEADER_FAILED, 0xC002, AUTH_BASIC},
      {AUTH_BASIC, 500, nullptr, WSYNC_AUTH_SETTLED, WSYNC_HEADER_FAILED, 0xC002, AUTH_BASIC},
  };
  for (const auto& c : cases) {
    wsync_credentials credentials;
    ASSERT_TRUE(wsync_credentials_set(&credentials, "u", "p", c.kind));
    const wsync_header_outcome outcome =
        wsync_answer_header_status(&credentials, c.status, Challenge(c.type, "n"), c.phase);
    EXPECT_EQ(outcome.verdict, c.verdict) << int{c.kind} << ' ' << c.status;
    EXPECT_EQ(outcome.error, c.error) << int{c.kind} << ' ' << c.status;
    EXPECT_EQ(credentials.auth_kind, c.kind_after) << int{c.kind} << ' ' << c.status;
  }
}

// The retry drops the nonce held before and holds the new one, or none when
// the challenge carries no NextNonce; a Status that accepts leaves it alone.
TEST(WsyncAuth, RetryReplacesTheNonce) {
  wsync_credentials credentials;
  ASSERT_TRUE(wsync_credentials_set(&credentials, "u", "p", AUTH_MD5));
  HoldNonce(&credentials, "old");
  wsync_answer_header_status(&credentials, 401, Challenge("syncml:auth-md5", nullptr),
                             WSYNC_AUTH_FIRST_TRY);
  EXPECT_EQ(HeldNonce(credentials), "<none>");

  wsync_answer_header_status(&credentials, 401, Challenge("syncml:auth-md5", ""),
                             WSYNC_AUTH_FIRST_TRY);
  EXPECT_EQ(HeldNonce(credentials), "");

  HoldNonce(&credentials, "kept");
  const wsync_header_outcome outcome = wsync_answer_header_status(
      &credentials, 200, Challenge("syncml:auth-md5", "ignored"), WSYNC_AUTH_RETRIED);
  EXPECT_EQ(outcome.verdict, WSYNC_HEADER_ACCEPTED);
  EXPECT_EQ(HeldNonce(credentials), "kept");
}

// NextNonce is quoted-printable unless the Chal's Format says "b64": then a
// base64 nonce keeps its "=" padding from being read as escapes.
TEST(WsyncAuth, NonceDecodingFollowsTheChallengeFormat) {
  const struct {
    const char* format;
    const char* text;
    std::string nonce;
  } cases[] = {
      {nullptr, "ab=41c", "abAc"},
      {"chr", "=41=\r\n B", "AB"},
      {nullptr, "AAEC/w==", "AAEC/w=="},
      {"b64", "AAEC/w==", std::string("\x00\x01\x02\xff", 4)},
      {"B64", "QU\r\nJD", "ABC"},
      {"b64", "QUJDRA==", "ABCD"},
  };
  for (const auto& c : cases) {
    uint8_t* nonce = nullptr;
    size_t length = 0;
    ASSERT_EQ(wsync_decode_nonce(c.format, c.format ? std::strlen(c.format) : 0, c.text,
                                 std::strlen(c.text), &nonce, &length),
              WSYNC_AUTH_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(nonce), length), c.nonce) << c.text;
    EXPECT_EQ(nonce[length], 0);
    std::free(nonce);
  }
}

// The digest over a binary nonce that arrived as base64.
// Expected: B1=$(printf 'alice:s3cret' | openssl dgst -md5 -binary | base64);
// { printf '%s:' "$B1"; printf '\x00\x01\x02\xff'; } | openssl dgst -md5 -binary | base64
TEST(WsyncAuth, Md5FormOverABase64Nonce) {
  wsync_credentials alice;
  ASSERT_TRUE(wsync_credentials_set(&alice, "alice", "s3cret", AUTH_MD5));
  const wsync_header_outcome outcome = wsync_answer_header_status(
      &alice, 401, Challenge("syncml:auth-md5", "AAEC/w==", "b64"), WSYNC_AUTH_FIRST_TRY);
  ASSERT_EQ(outcome.verdict, WSYNC_HEADER_RETRY);
  EXPECT_EQ(Hex(alice.nonce, alice.nonce_length), "000102ff");
  EXPECT_EQ(CredentialText(alice), "srl8qcn6WcvXIpEQp0yxhA==");
}

TEST(WsyncAuth, RespUriSessionIdSetsTheItemKey) {
  wsync_credentials credentials;
  ASSERT_TRUE(wsync_credentials_set(&credentials, "alice", "s3cret", AUTH_QUMO));
  wsync_item_key key;
  wsync_item_key_clear(&key);
  const std::string zero(32, '0');

  const std::string plain = "http://sync.example/sync";
  EXPECT_FALSE(wsync_apply_resp_uri(credentials, plain.data(), plain.size(), &key));
  EXPECT_EQ(Hex(key.bytes, sizeof key.bytes), zero);

  // MD5("s3cret:abc"): printf 's3cret:abc' | openssl dgst -md5
  const std::string uri = "http://sync.example/sync?sid=abc";
  EXPECT_TRUE(wsync_apply_resp_uri(credentials, uri.data(), uri.size(), &key));
  EXPECT_EQ(Hex(key.bytes, sizeof key.bytes), "d650fdea39a38b3ed543cea08662a1ce");

  // Only the given length counts, and the first "sid=" wins.
  const std::string longer = "http://h/s?sid=abc&sid=zzz";
  wsync_item_key other;
  wsync_item_key_clear(&other);
  EXPECT_TRUE(wsync_apply_resp_uri(credentials, longer.data(), 18, &other));
  EXPECT_EQ(Hex(other.bytes, sizeof other.bytes), "d650fdea39a38b3ed543cea08662a1ce");

  // Under any other kind the key stays as it is.
  credentials.auth_kind = AUTH_MD5;
  wsync_item_key untouched;
  wsync_item_key_clear(&untouched);
  EXPECT_FALSE(wsync_apply_resp_uri(credentials, uri.data(), uri.size(), &untouched));
  EXPECT_EQ(Hex(untouched.bytes, sizeof untouched.bytes), zero);
}

TEST(WsyncAuth, OnlyQumoItemsMarkedEnAreDecrypted) {
  wsync_credentials qumo;
  ASSERT_TRUE(wsync_credentials_set(&qumo, "u", "p", AUTH_QUMO));
  wsync_credentials md5;
  ASSERT_TRUE(wsync_credentials_set(&md5, "u", "p", AUTH_MD5));
  EXPECT_TRUE(wsync_item_is_encrypted(qumo, "entext/x-vcard", 14, 10));
  EXPECT_TRUE(wsync_item_is_encrypted(qumo, "EN", 2, 1));
  EXPECT_FALSE(wsync_item_is_encrypted(qumo, "text/x-vcard", 12, 10));
  EXPECT_FALSE(wsync_item_is_encrypted(qumo, "e", 1, 10));
  EXPECT_FALSE(wsync_item_is_encrypted(qumo, nullptr, 0, 10));
  EXPECT_FALSE(wsync_item_is_encrypted(qumo, "entext/x-vcard", 14, 0));
  EXPECT_FALSE(wsync_item_is_encrypted(md5, "entext/x-vcard", 14, 10));
}

TEST(WsyncAuth, CredentialsCopyTheirTexts) {
  char user[] = "alice";
  char password[] = "s3cret";
  wsync_credentials credentials;
  ASSERT_TRUE(wsync_credentials_set(&credentials, user, password, AUTH_BASIC));
  user[0] = 'X';
  password[0] = 'X';
  EXPECT_STREQ(credentials.user, "alice");
  EXPECT_STREQ(credentials.password, "s3cret");
  HoldNonce(&credentials, "n");
  ASSERT_TRUE(wsync_credentials_set(&credentials, nullptr, "pw", AUTH_MD5));
  EXPECT_STREQ(credentials.user, "");
  EXPECT_EQ(HeldNonce(credentials), "<none>");
  EXPECT_EQ(credentials.auth_kind, AUTH_MD5);
}

}  // namespace
