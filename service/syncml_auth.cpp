#include "syncml_auth.h"

#include "http_message.h"
#include "service_crypto.h"

namespace qm::service {
namespace {

constexpr size_t kNonceLength = 16;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// The SyncML 1.1 digest: base64 of MD5(base64(MD5(user ":" password)) ":" nonce).
std::string md5_digest_11(std::string_view user, std::string_view password, std::string_view nonce) {
  std::string inner = base64_encode(md5_raw(std::string(user) + ":" + std::string(password)));
  return md5_raw(inner + ":" + std::string(nonce));
}

// The SyncML 1.0 digest: MD5(user ":" password ":" nonce).
std::string md5_digest_10(std::string_view user, std::string_view password, std::string_view nonce) {
  return md5_raw(std::string(user) + ":" + std::string(password) + ":" + std::string(nonce));
}

}  // namespace

std::string_view auth_type_text(AuthScheme scheme) {
  switch (scheme) {
    case AuthScheme::kBasic: return "syncml:auth-basic";
    case AuthScheme::kMd5: return "syncml:auth-md5";
    case AuthScheme::kQumo: return "syncml:auth-qumo1.0";
    case AuthScheme::kNone: break;
  }
  return "";
}

AuthScheme auth_scheme_of_type(std::string_view type) {
  if (starts_with_nocase(type, "syncml:auth-basic")) return AuthScheme::kBasic;
  if (starts_with_nocase(type, "syncml:auth-md5")) return AuthScheme::kMd5;
  if (starts_with_nocase(type, "syncml:auth-qumo1.0")) return AuthScheme::kQumo;
  // A Cred without a Type is basic, as SyncML has it.
  if (type.empty()) return AuthScheme::kBasic;
  return AuthScheme::kNone;
}

std::string Authenticator::issue_nonce(std::string_view device_id) {
  // Printable nonce bytes, so that a client that forgets to decode the
  // base64 still computes a digest over the same text it was shown.
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string raw = random_bytes(kNonceLength);
  for (char& c : raw) c = kAlphabet[static_cast<unsigned char>(c) % 62];
  store_.set_device_nonce(device_id, raw);
  return base64_encode(raw);
}

std::string Authenticator::claimed_user(const Element* cred, std::string_view loc_name) {
  if (!cred) return {};
  std::string_view data = cred->text_at({tags::kData});
  if (auth_scheme_of_type(cred->text_at({tags::kMeta, tags::kMetType})) != AuthScheme::kBasic) {
    return std::string(loc_name);
  }
  std::string_view format = cred->text_at({tags::kMeta, tags::kMetFormat});
  std::string plain = format.empty() || iequals(format, "b64") ? base64_decode(data) : std::string(data);
  return plain.substr(0, plain.find(':'));
}

Element Authenticator::challenge_element(AuthScheme scheme, std::string_view next_nonce_b64) {
  Element chal(tags::kChal);
  Element& meta = chal.add(tags::kMeta);
  meta.add(tags::kMetType, std::string(auth_type_text(scheme)));
  meta.add(tags::kMetFormat, "b64");
  if (!next_nonce_b64.empty()) meta.add(tags::kMetNextNonce, std::string(next_nonce_b64));
  return chal;
}

AuthResult Authenticator::verdict(const std::optional<Account>& account, AuthScheme scheme) {
  AuthResult r;
  r.scheme = scheme;
  r.challenge = policy_ == AuthPolicy::kBasicOnly ? AuthScheme::kBasic
                : scheme == AuthScheme::kQumo     ? AuthScheme::kQumo
                                                  : AuthScheme::kMd5;
  if (!account) {
    r.status = 401;
    return r;
  }
  r.account = account;
  r.status = account->enabled ? 212 : 402;
  return r;
}

AuthResult Authenticator::check(const Element* cred, std::string_view loc_name, std::string_view device_id) {
  AuthResult missing;
  missing.status = 407;
  missing.challenge = policy_ == AuthPolicy::kBasicOnly ? AuthScheme::kBasic : AuthScheme::kMd5;
  if (!cred) return missing;

  std::string_view type = cred->text_at({tags::kMeta, tags::kMetType});
  std::string_view format = cred->text_at({tags::kMeta, tags::kMetFormat});
  std::string_view data = cred->text_at({tags::kData});
  AuthScheme scheme = auth_scheme_of_type(type);
  if (scheme == AuthScheme::kNone || data.empty()) return missing;
  if ((scheme == AuthScheme::kBasic && policy_ == AuthPolicy::kMd5Only) ||
      (scheme != AuthScheme::kBasic && policy_ == AuthPolicy::kBasicOnly)) {
    AuthResult refused = missing;
    refused.scheme = scheme;
    return refused;
  }
  bool b64 = format.empty() || iequals(format, "b64");

  if (scheme == AuthScheme::kBasic) {
    std::string plain = b64 ? base64_decode(data) : std::string(data);
    size_t colon = plain.find(':');
    if (colon == std::string::npos) return verdict(std::nullopt, scheme);
    std::optional<Account> account = store_.find_account(plain.substr(0, colon));
    if (!account || account->password != plain.substr(colon + 1)) return verdict(std::nullopt, scheme);
    return verdict(account, scheme);
  }

  // MD5 and the product's scheme need the nonce last issued to the device;
  // without one the client is asked to try again with a fresh nonce.
  std::optional<std::string> nonce = store_.device_nonce(device_id);
  std::optional<Account> account = loc_name.empty() ? std::nullopt : store_.find_account(loc_name);
  if (!nonce) {
    AuthResult retry = missing;
    retry.scheme = scheme;
    retry.challenge = scheme;
    return retry;
  }
  if (!account) return verdict(std::nullopt, scheme);

  if (scheme == AuthScheme::kMd5) {
    std::string received = b64 ? base64_decode(data) : std::string(data);
    bool ok = received == md5_digest_11(account->number, account->password, *nonce) ||
              received == md5_digest_10(account->number, account->password, *nonce) ||
              data == base64_encode(md5_digest_11(account->number, account->password, *nonce));
    return verdict(ok ? account : std::nullopt, scheme);
  }

  // The product's scheme: base64 of XXTEA(user ":" nonce ":" password) under
  // the key MD5(password).
  std::string plain;
  if (!xxtea_decrypt(base64_decode(data), md5_raw(account->password), plain)) return verdict(std::nullopt, scheme);
  std::string expected = account->number + ":" + *nonce + ":" + account->password;
  return verdict(plain == expected ? account : std::nullopt, scheme);
}

}  // namespace qm::service
