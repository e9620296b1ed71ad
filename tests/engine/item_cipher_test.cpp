#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base64.h"
#include "hex_bytes.h"
#include "item_cipher.h"

namespace {

using qm::test::Bytes;
using qm::test::Hex;

const std::string kCard = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Li;Lei\r\nEND:VCARD\r\n";

wsync_item_key SessionKey() {
  wsync_item_key key;
  wsync_item_key_derive("s3cret", "abc", 3, &key);
  return key;
}

std::string Encode(const std::string& data, const wsync_item_key& key) {
  char* text = nullptr;
  size_t length = 0;
  EXPECT_EQ(wsync_item_encode(data.data(), data.size(), key, &text, &length), WSYNC_ITEM_OK);
  std::string result(text, length);
  EXPECT_EQ(text[length], '\0');
  std::free(text);
  return result;
}

int Decode(const std::string& text, const wsync_item_key& key, std::string* data) {
  uint8_t* out = nullptr;
  size_t length = 0;
  const int result = wsync_item_decode(text.data(), text.size(), key, &out, &length);
  if (result == WSYNC_ITEM_OK) {
    EXPECT_EQ(out[length], 0);
    data->assign(reinterpret_cast<char*>(out), length);
  } else {
    EXPECT_EQ(out, nullptr);
  }
  std::free(out);
  return result;
}

// Every byte as "=XX", with a soft line break after every eight bytes.
std::string QuotedPrintable(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 8 == 0) text += "=\r\n ";
    text += '=';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// MD5("s3cret:abc"), from `printf 's3cret:abc' | openssl dgst -md5`.
TEST(ItemCipher, SessionKeyIsMd5OfPasswordColonSessionId) {
  const wsync_item_key key = SessionKey();
  EXPECT_EQ(Hex(key.bytes, sizeof key.bytes), "d650fdea39a38b3ed543cea08662a1ce");
}

// Expected texts from the separate Python transcription of the cipher (see
// the XXTEA tests) and Python's base64, cut into 52-character lines joined
// with "\r\n ".
TEST(ItemCipher, EncodeKnownAnswers) {
  EXPECT_EQ(Encode(kCard, SessionKey()),
            "db2F0QFKlL5Y3AzHbuyL/ETYwWjzZL7ncXa5FhbXqBR6CsBk+cbU\r\n 9oUmItwaC/JwP+OXrg==");

  wsync_item_key zero;
  wsync_item_key_clear(&zero);
  EXPECT_EQ(Hex(zero.bytes, sizeof zero.bytes), std::string(32, '0'));
  EXPECT_EQ(Encode("abc", zero), "OgcA9S/xdnk=");
}

// The same encrypted card as the server sends it: quoted-printable with soft
// line breaks (built by hand from the cipher bytes of the XXTEA test).
TEST(ItemCipher, DecodeKnownAnswer) {
  const std::string text =
      "u=BD=85=D1=01J=94=BE=\r\n X=DC=0C=C7n=EC=8B=FC=\r\n D=D8=C1h=F3d=BE=E7qv=\r\n "
      "=B9=16=16=D7=A8=14z=0A=\r\n =C0d=F9=C6=D4=F6=85&=\r\n \"=DC=1A=0B=F2p?=E3=97=\r\n =AE";
  std::string data;
  ASSERT_EQ(Decode(text, SessionKey(), &data), WSYNC_ITEM_OK);
  EXPECT_EQ(data, kCard);
}

// What the client encrypts, the server can send back as quoted-printable text
// of the same bytes, and it decodes to the original.
TEST(ItemCipher, EncodedItemsDecodeAgain) {
  const wsync_item_key key = SessionKey();
  for (const std::string& data : {std::string(), std::string("x"), kCard, std::string(5000, 'z')}) {
    const std::string text = Encode(data, key);
    std::vector<uint8_t> cipher(ws_base64_decode(text.data(), text.size(), nullptr, 0) + 1);
    cipher.resize(ws_base64_decode(text.data(), text.size(), cipher.data(), cipher.size()));
    std::string back;
    ASSERT_EQ(Decode(QuotedPrintable(cipher), key, &back), WSYNC_ITEM_OK) << data.size();
    EXPECT_EQ(back, data);
  }
}

// Data that decodes to fewer than two words cannot be an encrypted item.
TEST(ItemCipher, ShortDataIsUnreadable) {
  const wsync_item_key key = SessionKey();
  std::string data;
  for (const char* text : {"a", "abcd", "=41=42=43=44", "ab=\r\n cd"}) {
    EXPECT_EQ(Decode(text, key, &data), WSYNC_ITEM_UNREADABLE) << text;
  }
  EXPECT_EQ(Decode("abcde", key, &data), WSYNC_ITEM_OK);
}

}  // namespace
