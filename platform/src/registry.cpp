// The registry calls: handles, names and the Windows conventions for sizes
// and errors, on top of the storage of registry_store.cpp.

#include "win32/registry.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry_store.h"

namespace {

using qm::platform::registry::KeyId;
using qm::platform::registry::Store;
using qm::platform::registry::StoreCall;
using qm::platform::registry::Value;

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

constexpr REGSAM kWow64Flags = 0x0100 | 0x0200;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegMultiSz = 7;

struct OpenKey {
  KeyId id;
  REGSAM access;
  std::uint64_t generation;
};

// Handle values are numbers handed out once, never addresses, so a closed
// handle stays invalid. Guarded by the store's lock.
std::unordered_map<std::uintptr_t, OpenKey>& Handles() {
  static auto* handles = new std::unordered_map<std::uintptr_t, OpenKey>();
  return *handles;
}
std::uintptr_t g_nextHandle = 0x1000;

REGSAM Rights(REGSAM desired) {
  REGSAM rights = desired & ~kWow64Flags;
  if (rights & (kMaximumAllowed | kGenericAll)) rights |= KEY_ALL_ACCESS;
  if (rights & kGenericRead) rights |= KEY_READ;
  if (rights & kGenericWrite) rights |= KEY_WRITE;
  return rights;
}

bool Allows(REGSAM access, REGSAM needed) { return (access & needed) == needed; }

HKEY NewHandle(KeyId id, REGSAM access, std::uint64_t generation) {
  std::uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  Handles()[value] = OpenKey{id, access, generation};
  return reinterpret_cast<HKEY>(value);
}

// The key behind a handle, with the rights it was opened with; a key that
// no longer exists is ERROR_KEY_DELETED. Inside a StoreCall.
LONG Resolve(Store& store, HKEY key, KeyId* id, REGSAM* access) {
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    *id = qm::platform::registry::kClassesRoot + static_cast<KeyId>(value - 0x80000000u);
    *access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto found = Handles().find(value);
  if (found == Handles().end() || found->second.generation != store.generation())
    return ERROR_INVALID_HANDLE;
  *id = found->second.id;
  *access = found->second.access;
  bool exists = false;
  LONG result = store.KeyExists(*id, &exists);
  if (result != ERROR_SUCCESS) return result;
  return exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

bool IsHive(KeyId id) { return id <= qm::platform::registry::kLocalMachine; }

// Splits a subkey path into its names. Null and "" are the key itself; one
// trailing "\" is allowed.
LONG ParsePath(LPCSTR subKey, std::vector<std::string_view>* names) {
  names->clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view path(subKey);
  if (path.front() == '\\') return ERROR_BAD_PATHNAME;
  if (path.back() == '\\') path.remove_suffix(1);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    names->push_back(name);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

LONG Walk(Store& store, KeyId base, const std::vector<std::string_view>& names, KeyId* key) {
  KeyId current = base;
  for (std::string_view name : names) {
    LONG result = store.FindChild(current, name, &current);
    if (result != ERROR_SUCCESS) return result;
  }
  *key = current;
  return ERROR_SUCCESS;
}

std::string_view ValueName(LPCSTR name) { return name ? std::string_view(name) : std::string_view(); }

bool IsString(DWORD type) { return type == REG_SZ || type == kRegExpandSz || type == kRegMultiSz; }

// Hands a value's data to the caller the way RegQueryValueExA does.
LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (type) *type = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (!data) {
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, value.data.data(), size);
  if (IsString(value.type) && (size == 0 || data[size - 1] != 0) && *dataSize > size)
    data[size] = 0;
  *dataSize = size;
  return ERROR_SUCCESS;
}

// Copies a name with its terminator into a buffer of *size characters.
LONG CopyName(const std::string& name, LPSTR out, LPDWORD size) {
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

void WriteFileTime(std::uint64_t time, void* out) {
  if (!out) return;
  const DWORD parts[2] = {static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
  std::memcpy(out, parts, sizeof parts);
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case kRegExpandSz: return 0x00000004;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case kRegMultiSz: return 0x00000020;
    case 11: return 0x00000040;  // REG_QWORD
    default: return 0;
  }
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string_view> names;
  LONG status = ParsePath(subKey, &names);
  if (status != ERROR_SUCCESS) return status;

  StoreCall call(false);
  if (call.status() != ERROR_SUCCESS) return call.status();
  Store& store = call.store();
  KeyId base = 0, target = 0;
  REGSAM access = 0;
  status = Resolve(store, key, &base, &access);
  if (status == ERROR_SUCCESS) status = Walk(store, base, names, &target);
  status = call.Finish(status);
  if (status == ERROR_SUCCESS) *result = NewHandle(target, Rights(desired), store.generation());
  return status;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*className*/,
                     DWORD options, REGSAM desired, const SECURITY_ATTRIBUTES* /*security*/,
                     PHKEY result, LPDWORD disposition) {
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
  std::vector<std::string_view> names;
  LONG status = ParsePath(subKey, &names);
  if (status != ERROR_SUCCESS) return status;

  StoreCall call(true);
  if (call.status() != ERROR_SUCCESS) return call.status();
  Store& store = call.store();
  KeyId current = 0;
  REGSAM access = 0;
  bool created = false;
  status = Resolve(store, key, &current, &access);
  for (size_t i = 0; status == ERROR_SUCCESS && i < names.size(); ++i) {
    KeyId next = 0;
    status = store.FindChild(current, names[i], &next);
    if (status == ERROR_FILE_NOT_FOUND) {
      if (!Allows(access, KEY_CREATE_SUB_KEY)) {
        status = ERROR_ACCESS_DENIED;
        break;
      }
      std::vector<std::string_view> rest(names.begin() + static_cast<std::ptrdiff_t>(i),
                                         names.end());
      status = store.CreatePath(current, rest, &next, &created);
      current = next;
      break;
    }
    current = next;
  }
  status = call.Finish(status);
  if (status != ERROR_SUCCESS) return status;
  *result = NewHandle(current, Rights(desired), store.generation());
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  StoreCall call(false);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  Value value;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_QUERY_VALUE)) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = call.store().GetValue(id, ValueName(valueName), &value);
  status = call.Finish(status);
  if (status != ERROR_SUCCESS) return status;
  return CopyData(value, type, data, dataSize);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  if ((!data && dataSize) || dataSize > static_cast<DWORD>(INT_MAX)) return ERROR_INVALID_PARAMETER;
  if (ValueName(valueName).size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  StoreCall call(true);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_SET_VALUE)) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS)
    status = call.store().SetValue(id, ValueName(valueName), type, data, dataSize);
  return call.Finish(status);
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  StoreCall call(true);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_SET_VALUE)) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = call.store().DeleteValue(id, ValueName(valueName));
  return call.Finish(status);
}

// Deletions are not checked against the handle's rights: Windows checks them
// against the deleted key's own security, which this registry does not keep.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::string_view> names;
  LONG status = ParsePath(subKey, &names);
  if (status != ERROR_SUCCESS) return status;
  StoreCall call(true);
  if (call.status() != ERROR_SUCCESS) return call.status();
  Store& store = call.store();
  KeyId base = 0, target = 0;
  REGSAM access = 0;
  status = Resolve(store, key, &base, &access);
  if (status == ERROR_SUCCESS) status = Walk(store, base, names, &target);
  if (status == ERROR_SUCCESS && IsHive(target)) status = ERROR_ACCESS_DENIED;
  bool hasSubKeys = false;
  if (status == ERROR_SUCCESS) status = store.HasChildren(target, &hasSubKeys);
  if (status == ERROR_SUCCESS && hasSubKeys) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = store.DeleteSubtree(target, false);
  return call.Finish(status);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  std::vector<std::string_view> names;
  LONG status = ParsePath(subKey, &names);
  if (status != ERROR_SUCCESS) return status;
  StoreCall call(true);
  if (call.status() != ERROR_SUCCESS) return call.status();
  Store& store = call.store();
  KeyId base = 0, target = 0;
  REGSAM access = 0;
  status = Resolve(store, key, &base, &access);
  if (status == ERROR_SUCCESS) status = Walk(store, base, names, &target);
  if (status == ERROR_SUCCESS) status = store.DeleteSubtree(target, names.empty());
  return call.Finish(status);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR className, LPDWORD classSize, void* lastWriteTime) {
  if (!name || !nameSize || reserved) return ERROR_INVALID_PARAMETER;
  StoreCall call(false);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  std::string found;
  std::uint64_t modified = 0;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_ENUMERATE_SUB_KEYS))
    status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = call.store().ChildAt(id, index, &found, &modified);
  status = call.Finish(status);
  if (status != ERROR_SUCCESS) return status;
  status = CopyName(found, name, nameSize);
  if (status != ERROR_SUCCESS) return status;
  if (className && classSize && *classSize > 0) className[0] = 0;
  if (classSize) *classSize = 0;
  WriteFileTime(modified, lastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (!valueName || !valueNameSize || reserved || (data && !dataSize))
    return ERROR_INVALID_PARAMETER;
  StoreCall call(false);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  Value value;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_QUERY_VALUE)) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = call.store().ValueAt(id, index, &value);
  status = call.Finish(status);
  if (status != ERROR_SUCCESS) return status;
  status = CopyName(value.name, valueName, valueNameSize);
  if (status != ERROR_SUCCESS) return status;
  return CopyData(value, type, data, dataSize);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                      LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                      void* lastWriteTime) {
  if (reserved || (className && !classSize)) return ERROR_INVALID_PARAMETER;
  StoreCall call(false);
  if (call.status() != ERROR_SUCCESS) return call.status();
  KeyId id = 0;
  REGSAM access = 0;
  qm::platform::registry::KeyInfo info;
  LONG status = Resolve(call.store(), key, &id, &access);
  if (status == ERROR_SUCCESS && !Allows(access, KEY_QUERY_VALUE)) status = ERROR_ACCESS_DENIED;
  if (status == ERROR_SUCCESS) status = call.store().Info(id, &info);
  status = call.Finish(status);
  if (status != ERROR_SUCCESS) return status;
  if (className && *classSize > 0) className[0] = 0;
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = info.subKeys;
  if (maxSubKeyLen) *maxSubKeyLen = info.maxSubKeyLen;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = info.values;
  if (maxValueNameLen) *maxValueNameLen = info.maxValueNameLen;
  if (maxValueLen) *maxValueLen = info.maxValueLen;
  if (securityDescriptor) *securityDescriptor = 0;
  WriteFileTime(info.modified, lastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type,
                  void* data, LPDWORD dataSize) {
  if ((flags & RRF_RT_ANY) == 0 || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  const DWORD capacity = data ? *dataSize : 0;
  auto fail = [&](LONG status) {
    if ((flags & RRF_ZEROONFAILURE) && data && capacity) std::memset(data, 0, capacity);
    return status;
  };
  std::vector<std::string_view> names;
  LONG status = ParsePath(subKey, &names);
  if (status != ERROR_SUCCESS) return fail(status);

  Value value;
  {
    StoreCall call(false);
    if (call.status() != ERROR_SUCCESS) return fail(call.status());
    Store& store = call.store();
    KeyId base = 0, target = 0;
    REGSAM access = 0;
    status = Resolve(store, key, &base, &access);
    // With a subkey the value is read through a key opened for reading.
    if (status == ERROR_SUCCESS && names.empty() && !Allows(access, KEY_QUERY_VALUE))
      status = ERROR_ACCESS_DENIED;
    if (status == ERROR_SUCCESS) status = Walk(store, base, names, &target);
    if (status == ERROR_SUCCESS) status = store.GetValue(target, ValueName(valueName), &value);
    status = call.Finish(status);
  }
  if (status != ERROR_SUCCESS) return fail(status);

  const DWORD accepted = flags & RRF_RT_ANY;
  if ((TypeFlag(value.type) & accepted) == 0)
    status = ERROR_UNSUPPORTED_TYPE;
  else if ((accepted == RRF_RT_REG_DWORD || accepted == RRF_RT_DWORD) && value.data.size() != 4)
    status = ERROR_DATATYPE_MISMATCH;
  if (status != ERROR_SUCCESS) {
    if (type) *type = value.type;
    return fail(status);
  }
  if (IsString(value.type) && (value.data.empty() || value.data.back() != 0))
    value.data.push_back(0);
  status = CopyData(value, type, static_cast<LPBYTE>(data), dataSize);
  return status == ERROR_SUCCESS ? status : fail(status);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
    return ERROR_SUCCESS;
  std::lock_guard<std::recursive_mutex> lock(Store::Instance().mutex());
  return Handles().erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                : ERROR_INVALID_HANDLE;
}
