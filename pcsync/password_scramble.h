#pragma once

// The stored form of the account password: a reversible transform keyed by
// the user name that only keeps the password from being read at a glance
// in the registry (the registry file itself is readable by its owner
// alone). One stored byte per password byte, no terminator.

#include <string>
#include <string_view>

namespace qm::pcsync {

// Empty when the password or the user name is empty.
std::string scramble_password(std::string_view password, std::string_view user);
std::string unscramble_password(std::string_view stored, std::string_view user);

}  // namespace qm::pcsync
