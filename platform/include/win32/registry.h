#pragma once

// The registry: hives of keys holding named values, kept in one SQLite
// database file shared by every process of the product. The file is
// $QM_REGISTRY when set, else $XDG_CONFIG_HOME/qm_sync/registry.db
// (~/.config/qm_sync/registry.db); it is created with mode 0600 and seeded
// on first creation with what the product reads from the system.
// Key and value names compare case-insensitively (ASCII), keep the case they
// were created with, and use "\" between key names. Names and string data are
// stored byte for byte as the A functions receive them (the process's ANSI
// code page).
//
// Every call is atomic: a call that writes is one transaction, and a process
// killed in the middle of one leaves the registry as it was before the call.
// Once the call returns the write is on disk and other processes see it.
// HKEY_CLASSES_ROOT is a hive of its own (not a view of the Classes keys of
// the other two). Any value type number is stored; the product uses REG_SZ,
// REG_DWORD and REG_BINARY.
//
// Handles are valid on every thread; a handle whose key was deleted (by any
// process) answers ERROR_KEY_DELETED. The access asked for when a key is
// opened is enforced:
// reading values needs KEY_QUERY_VALUE, writing or removing values
// KEY_SET_VALUE, listing subkeys KEY_ENUMERATE_SUB_KEYS, creating subkeys
// KEY_CREATE_SUB_KEY. The predefined hive handles have every right.
// The storage's own failures are ERROR_CANTOPEN (the file cannot be opened
// or created), ERROR_BADDB (it is not a registry), ERROR_CANTREAD and
// ERROR_CANTWRITE (including another process holding the registry locked for
// longer than the 10-second wait).

#include <string>

#include "win32/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Flags of RegGetValueA: the value types accepted, and zeroing on failure.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_DATATYPE_MISMATCH = 1629;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                     REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
// As on Windows: a null `data` asks for the size; a buffer too small gives
// ERROR_MORE_DATA with the size needed in *dataSize; REG_SZ data read back
// carries its terminator when it was stored with one.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a key with all its subkeys and values.
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR className, LPDWORD classSize, void* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegCloseKey(HKEY key);

// Opening: `subKey` is a path of names separated by "\" below `key`; null or
// "" opens another handle to `key` itself. A missing key is
// ERROR_FILE_NOT_FOUND; a path starting with "\" or holding an empty name is
// ERROR_BAD_PATHNAME; a name longer than 255 bytes is ERROR_INVALID_PARAMETER.
// RegCreateKeyExA creates every missing key on the path in one transaction
// and reports REG_CREATED_NEW_KEY when the last one is new. Only
// REG_OPTION_NON_VOLATILE is supported; classes and security are ignored.
//
// Enumeration: subkeys in case-insensitive order of their names, values in
// the order they were first set. Names come back with their terminator;
// *nameSize / *valueNameSize count characters with the terminator on entry
// and without it on success. A name buffer too small gives ERROR_MORE_DATA
// and leaves the size unchanged; a data buffer too small gives
// ERROR_MORE_DATA with the size needed. Past the last item:
// ERROR_NO_MORE_ITEMS. `className` (when given) receives "" and
// `lastWriteTime` (when given) receives a FILETIME: 8 bytes, 100-ns units
// since 1601-01-01 UTC, of the key's last change.
//
// Reading: besides what is said above, string data (REG_SZ) stored without a
// terminator is read back exactly as stored, and when the caller's buffer has
// a spare byte a terminating zero is put after the data (not counted in
// *dataSize).
//
// Deleting: RegDeleteKeyA with "" deletes the key of the handle; a hive
// itself cannot be deleted (ERROR_ACCESS_DENIED). RegDeleteTreeA with a null
// or "" subKey empties the key of the handle (subkeys and values) and keeps
// the key.

// The sizes and counts of a key: number of subkeys, longest subkey name
// (characters, without terminator), number of values, longest value name,
// largest value data (bytes). Classes and security descriptors are not kept:
// their sizes read 0. Every output is optional.
LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                      LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                      LPDWORD securityDescriptor, void* lastWriteTime);

// Reads a value of `subKey` (null or "": of `key` itself) restricted to the
// types that `flags` accepts (RRF_RT_*): another type gives
// ERROR_UNSUPPORTED_TYPE; when only 32-bit values are accepted
// (RRF_RT_REG_DWORD or RRF_RT_DWORD), data that is not 4 bytes long gives
// ERROR_DATATYPE_MISMATCH. Unlike
// RegQueryValueExA, string data always comes back terminated: a terminator
// the stored data lacks is added and counted in the size.
LONG RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type,
                  void* data, LPDWORD dataSize);

namespace qm::platform {

// The registry file this process uses: the one it has open, otherwise the
// one the next registry call will open ($QM_REGISTRY, else
// $XDG_CONFIG_HOME/qm_sync/registry.db, else ~/.config/qm_sync/registry.db).
std::string RegistryPath();

// The folders the registry is seeded with when its file is first created:
// - Shell Folders "Personal": DocumentsFolder(), the XDG documents folder
//   ($XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR of
//   $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents);
// - Shell Folders "Favorites": FavoritesFolder(), $XDG_DATA_HOME/Favorites
//   (~/.local/share/Favorites);
// - "ProgramFilesDir": ProgramFilesFolder(), the per-user install root
//   $XDG_DATA_HOME (~/.local/share).
// Plus HKLM "SYSTEM\CurrentControlSet\Control\ProductOptions" "ProductType"
// = "WINNT". Nothing creates these folders.
std::string DocumentsFolder();
std::string FavoritesFolder();
std::string ProgramFilesFolder();

// Groups the registry calls that the constructing thread makes until Commit
// into one transaction: other processes see all of them or none, and a
// process killed before Commit leaves none behind. Other threads of the
// process wait for the transaction to end before using the registry, and
// other processes wait to write (up to the 10-second limit). A transaction
// made while one is active on the thread joins it. A call that fails inside
// a transaction changes nothing and leaves the transaction usable, unless the
// storage itself failed (then Commit reports that error). When the
// transaction cannot begin, status() says why and every call made under it
// fails the same way. The destructor rolls back what was not committed.
class RegistryTransaction {
 public:
  RegistryTransaction();
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // ERROR_SUCCESS once the transaction holds the registry for writing.
  LONG status() const { return status_; }
  // Makes the grouped writes visible; returns ERROR_SUCCESS or the error
  // (then nothing was written). A joined transaction commits with its outer
  // one.
  LONG Commit();

 private:
  LONG status_;
  bool outer_;
  bool done_;
};

// Closes this process's connection to the registry file; the next call
// opens the file RegistryPath() names then. Handles opened before answer
// ERROR_INVALID_HANDLE afterwards. For tests and tools that switch files.
void CloseRegistry();

}  // namespace qm::platform
