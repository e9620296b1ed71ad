#include "device_id.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "registry_value.h"
#include "win32/guid.h"

using namespace qm::pcsync;

namespace {

std::string new_identifier() {
  GUID guid{};
  if (CoCreateGuid(&guid) != S_OK) return {};
  unsigned char bytes[sizeof guid];
  std::memcpy(bytes, &guid, sizeof guid);
  std::string id;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  return id;
}

}  // namespace

std::string device_id() {
  // Reading and creating are one step for every process of the product, so
  // two processes starting together agree on one identifier.
  std::optional<qm::platform::RegistryTransaction> transaction(std::in_place);
  if (transaction->status() != ERROR_SUCCESS) transaction.reset();

  registry_key key;
  if (key.open(HKEY_CURRENT_USER, kProductKey, KEY_READ)) {
    const std::optional<std::string> stored = read_string(key.get(), "IMEI");
    if (stored && !stored->empty()) return *stored;
  }
  const std::string id = new_identifier();
  if (!id.empty() && key.create(HKEY_CURRENT_USER, kProductKey, KEY_WRITE) &&
      write_string(key.get(), "IMEI", id) && transaction) {
    key.close();
    transaction->Commit();
  }
  return id;
}
