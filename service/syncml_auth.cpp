#include "syncml_auth.h"

#include "http_message.h"
#include "service_crypto.h"

namespace qm::service {
namespace {

constexpr size_t kNonceLength = 16;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// The SyncML 1.1 digest: MD5(base64(MD5(user ":" password)) ":" nonce), the
// inner part being the account's verifier.
std::string md5_digest_11(std::string_view verifier, std::string_view nonce) {
  return md5_raw(std::string(verifier) + ":" + std::string(nonce));
}

// Compares without stopping at the first difference.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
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

namespace {
std::string fresh_nonce() {
  // Printable nonce bytes, so that a client that forgets to decode the
  // base64 still computes a digest over the same text it was shown.
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string raw = random_bytes(kNonceLength);
  for (char& c : raw) c = kAlphabet[static_cast<unsigned char>(c) % 62];
  return raw;
}
}  // namespace

std::optional<std::string> Authenticator::issue_nonce(int64_t account_id, std::string_view device_id) {
  std::string raw = fresh_nonce();
  if (!store_.set_nonce(account_id, device_id, raw)) return std::nullopt;
  return base64_encode(raw);
}

std::optional<std::string> Authenticator::challenge_nonce(std::string_view loc_name, std::string_view device_id) {
  // Only a refusal for an existing account keeps a nonce, and a refusal
  // never replaces one: nobody can turn another device's nonce over.
  std::optional<Account> account = loc_name.empty() ? std::nullopt : store_.find_account(loc_name);
  if (!account) return base64_encode(fresh_nonce());
  if (std::optional<std::string> kept = store_.nonce(account->id, device_id)) return base64_encode(*kept);
  return issue_nonce(account->id, device_id);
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
    std::string offered = password_verifier(plain.substr(0, colon), plain.substr(colon + 1));
    if (!account || !same_secret(account->verifier, offered)) return verdict(std::nullopt, scheme);
    return verdict(account, scheme);
  }

  // MD5 and the product's scheme need the nonce last issued to the device;
  // without one the client is asked to try again with a fresh nonce.
  std::optional<Account> account = loc_name.empty() ? std::nullopt : store_.find_account(loc_name);
  std::optional<std::string> nonce = account ? store_.nonce(account->id, device_id) : std::nullopt;
  if (account && !nonce) {
    AuthResult retry = missing;
    retry.scheme = scheme;
    retry.challenge = scheme;
    return retry;
  }
  if (!account) return verdict(std::nullopt, scheme);

  if (scheme == AuthScheme::kMd5) {
    std::string received = b64 ? base64_decode(data) : std::string(data);
    std::string expected = md5_digest_11(account->verifier, *nonce);
    bool ok = same_secret(received, expected) || same_secret(data, base64_encode(expected)) ||
              (!account->password.empty() &&
               same_secret(received, md5_digest_10(account->number, account->password, *nonce)));
    return verdict(ok ? account : std::nullopt, scheme);
  }

  // The product's scheme: base64 of XXTEA(user ":" nonce ":" password) under
  // the key MD5(password).
  std::string plain;
  if (account->password.empty() || !xxtea_decrypt(base64_decode(data), md5_raw(account->password), plain)) {
    return verdict(std::nullopt, scheme);
  }
  std::string expected = account->number + ":" + *nonce + ":" + account->password;
  return verdict(same_secret(plain, expected) ? account : std::nullopt, scheme);
}

}  // namespace qm::service
