#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store.h"
#include "syncml_element.h"

namespace qm::service {

enum class AuthScheme { kNone, kBasic, kMd5, kQumo };

// Which credential schemes the service takes.
enum class AuthPolicy { kAny, kBasicOnly, kMd5Only };

std::string_view auth_type_text(AuthScheme scheme);  // "syncml:auth-md5", ...
AuthScheme auth_scheme_of_type(std::string_view type);

struct AuthResult {
  // 212 accepted, 401 wrong credentials, 407 credentials missing or of a
  // scheme that needs a nonce first, 402 account disabled.
  int status = 407;
  AuthScheme scheme = AuthScheme::kNone;
  std::optional<Account> account;
  // The scheme to name in the challenge that goes with a refusal.
  AuthScheme challenge = AuthScheme::kMd5;
};

// Checks the Cred of a message header against the accounts of the store.
// The user of an MD5 or product-scheme credential is the header's Source
// LocName, since those credentials do not carry it readably; the nonce is the
// one last issued to that account's device.
class Authenticator {
 public:
  Authenticator(Store& store, AuthPolicy policy) : store_(store), policy_(policy) {}

  AuthResult check(const Element* cred, std::string_view loc_name, std::string_view device_id);

  // A fresh nonce for the account's device, remembered for its next MD5 or
  // product scheme credential; returns the NextNonce text (base64 of the
  // nonce), nothing when the store could not keep it.
  std::optional<std::string> issue_nonce(int64_t account_id, std::string_view device_id);
  // The nonce to name in a refusal: the one kept for the device of the
  // account the header names (made when there is none), or a throwaway one
  // when it names no account.
  std::optional<std::string> challenge_nonce(std::string_view loc_name, std::string_view device_id);

  // The account a Cred names: the user of a basic credential, the header's
  // LocName for the other schemes; "" when it names none.
  static std::string claimed_user(const Element* cred, std::string_view loc_name);

  // The Chal element of a refusal or acceptance.
  static Element challenge_element(AuthScheme scheme, std::string_view next_nonce_b64);

 private:
  AuthResult verdict(const std::optional<Account>& account, AuthScheme scheme);

  Store& store_;
  AuthPolicy policy_;
};

}  // namespace qm::service
