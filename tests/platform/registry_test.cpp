#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "win32/registry.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Sz(const char* text) { return Bytes(text, text + std::strlen(text) + 1); }
Bytes Dword(DWORD value) {
  Bytes b(4);
  std::memcpy(b.data(), &value, 4);
  return b;
}

HKEY Create(HKEY parent, const std::string& path, DWORD* disposition = nullptr,
            REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                            nullptr, &key, disposition),
            ERROR_SUCCESS)
      << path;
  return key;
}

LONG Open(HKEY parent, const std::string& path, HKEY* key, REGSAM access = KEY_ALL_ACCESS) {
  return RegOpenKeyExA(parent, path.c_str(), 0, access, key);
}

LONG Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
  return RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

struct Read {
  LONG status;
  DWORD type;
  Bytes data;
};

Read Get(HKEY key, const char* name) {
  Read r{ERROR_SUCCESS, 0, {}};
  DWORD size = 0;
  r.status = RegQueryValueExA(key, name, nullptr, &r.type, nullptr, &size);
  if (r.status != ERROR_SUCCESS) return r;
  r.data.resize(size);
  r.status = RegQueryValueExA(key, name, nullptr, &r.type, r.data.data(), &size);
  r.data.resize(size);
  return r;
}

bool KeyExists(HKEY parent, const std::string& path) {
  HKEY key = nullptr;
  if (Open(parent, path, &key, KEY_READ) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string Helper() { return (qm::test::BinDir() / "testlib" / "registry_helper").string(); }

// Every test works below a key of its own and removes it afterwards, so the
// tests also pass when they share one registry file.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::string("Software\\QmRegistryTest\\") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    key_ = Create(HKEY_CURRENT_USER, path_);
    ASSERT_NE(key_, nullptr);
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  }

  std::string path_;
  HKEY key_ = nullptr;
};

TEST_F(Registry, ValuesOfEveryTypeReadBackAsStored) {
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
  } cases[] = {
      {"Terminated", REG_SZ, Sz("hello")},
      {"Unterminated", REG_SZ, ToBytes("hello")},
      {"EmptyText", REG_SZ, {}},
      {"Chinese", REG_SZ, Sz("\xD5\xFD\xCA\xBD\xB0\xE6")},
      {"Number", REG_DWORD, Dword(0xDEADBEEF)},
      {"Bytes", REG_BINARY, {0x00, 0xFF, 0x10, 0x00}},
      {"NoBytes", REG_BINARY, {}},
      {"", REG_SZ, Sz("default value")},
  };
  for (const Case& c : cases) ASSERT_EQ(Set(key_, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  for (const Case& c : cases) {
    Read r = Get(key_, c.name);
    EXPECT_EQ(r.status, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.data, c.data) << c.name;
  }
  // A null name is the default value too.
  EXPECT_EQ(Get(key_, nullptr).data, Sz("default value"));
  // Overwriting changes type and data.
  ASSERT_EQ(Set(key_, "Number", REG_SZ, Sz("now text")), ERROR_SUCCESS);
  Read r = Get(key_, "Number");
  EXPECT_EQ(r.type, REG_SZ);
  EXPECT_EQ(r.data, Sz("now text"));
}

TEST_F(Registry, QueryReportsSizeTypeAndMoreData) {
  ASSERT_EQ(Set(key_, "Text", REG_SZ, Sz("abcdef")), ERROR_SUCCESS);
  DWORD type = 99, size = 0;
  // Size query: no buffer.
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(type, REG_SZ);
  // Too small: ERROR_MORE_DATA, the size needed and the type.
  BYTE small[3];
  size = sizeof small;
  type = 99;
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(type, REG_SZ);
  // Exactly big enough.
  BYTE exact[7];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::memcmp(exact, "abcdef", 7), 0);
  // Existence check without type, data or size.
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key_, "Missing", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  // A buffer without a size is refused.
  EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, exact, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, UnterminatedTextGetsASpareTerminatorButKeepsItsSize) {
  ASSERT_EQ(Set(key_, "Text", REG_SZ, ToBytes("abc")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "Bytes", REG_BINARY, ToBytes("abc")), ERROR_SUCCESS);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(buffer, "abc");
  // No room for it: the data alone, as stored.
  std::memset(buffer, 'x', sizeof buffer);
  size = 3;
  ASSERT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(buffer[3], 'x');
  // Binary data is never terminated.
  std::memset(buffer, 'x', sizeof buffer);
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key_, "Bytes", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(buffer[3], 'x');
}

TEST_F(Registry, TypeMismatchIsReportedAsWindowsDoes) {
  ASSERT_EQ(Set(key_, "Port", REG_SZ, Sz("8080")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "Short", REG_DWORD, Bytes{1, 2}), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "Raw", REG_SZ, ToBytes("abc")), ERROR_SUCCESS);

  // RegQueryValueExA reads any type and says which it is; a text longer than
  // a DWORD does not fit a DWORD's buffer.
  DWORD value = 0, type = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key_, "Port", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 5u);

  // RegGetValueA refuses a type the caller did not accept.
  value = 0xFFFFFFFF;
  size = sizeof value;
  type = 0;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Port", RRF_RT_REG_DWORD | RRF_ZEROONFAILURE, &type,
                         &value, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(value, 0u);  // zeroed on failure
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Short", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_DATATYPE_MISMATCH);
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Short", RRF_RT_ANY, &type, &value, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 2u);
  // RRF_RT_DWORD also takes 32-bit binary data, and only that.
  ASSERT_EQ(Set(key_, "Four", REG_BINARY, Bytes{1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "Two", REG_BINARY, Bytes{1, 0}), ERROR_SUCCESS);
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Four", RRF_RT_DWORD, nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Two", RRF_RT_DWORD, nullptr, &value, &size),
            ERROR_DATATYPE_MISMATCH);
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Four", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_UNSUPPORTED_TYPE);

  // And it always terminates text, counting the terminator it adds.
  char text[8] = "zzzzzzz";
  size = 0;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Raw", RRF_RT_REG_SZ, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  size = 3;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Raw", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  size = sizeof text;
  EXPECT_EQ(RegGetValueA(key_, nullptr, "Raw", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(text, "abc");

  // Through a subkey path, from a hive.
  HKEY sub = Create(key_, "Sub");
  ASSERT_EQ(Set(sub, "N", REG_DWORD, Dword(7)), ERROR_SUCCESS);
  RegCloseKey(sub);
  size = sizeof value;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, (path_ + "\\sub").c_str(), "n", RRF_RT_DWORD, nullptr,
                         &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(RegGetValueA(key_, "Sub", "N", 0, nullptr, &value, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  HKEY created = Create(key_, "Office Outlook\\MiXed");
  ASSERT_EQ(Set(created, "LastSyncTime", REG_SZ, Sz("2008/3/5 9:7:")), ERROR_SUCCESS);
  RegCloseKey(created);

  HKEY opened = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, path_ + "\\OFFICE OUTLOOK\\mixed", &opened), ERROR_SUCCESS);
  EXPECT_EQ(Get(opened, "lastsynctime").data, Sz("2008/3/5 9:7:"));
  // Writing under another spelling replaces the value and keeps its name.
  ASSERT_EQ(Set(opened, "LASTSYNCTIME", REG_SZ, Sz("later")), ERROR_SUCCESS);
  char name[64];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumValueA(opened, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "LastSyncTime");
  EXPECT_EQ(RegEnumValueA(opened, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(opened);

  // Creating a key under another spelling opens the existing one.
  DWORD disposition = 0;
  HKEY again = Create(key_, "office outlook", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Office Outlook");
  EXPECT_EQ(nameSize, 14u);
  RegCloseKey(again);
}

TEST_F(Registry, CreateMakesIntermediateKeysAndReportsDisposition) {
  DWORD disposition = 0;
  HKEY deep = Create(key_, "a\\b\\c", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(deep);
  EXPECT_TRUE(KeyExists(key_, "a"));
  EXPECT_TRUE(KeyExists(key_, "a\\b"));
  HKEY existing = Create(key_, "a\\b\\c\\", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(existing);

  HKEY missing = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(Open(key_, "a\\x", &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);

  // "" opens the key itself.
  HKEY same = nullptr;
  ASSERT_EQ(Open(key_, "", &same), ERROR_SUCCESS);
  ASSERT_EQ(Set(same, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  EXPECT_EQ(Get(key_, "v").data, Dword(1));
  RegCloseKey(same);
}

TEST_F(Registry, MalformedNamesAndHandlesAreRefused) {
  struct Case {
    std::string path;
    LONG status;
  } cases[] = {
      {"\\a", ERROR_BAD_PATHNAME},
      {"a\\\\b", ERROR_BAD_PATHNAME},
      {"\\", ERROR_BAD_PATHNAME},
      {std::string(256, 'x'), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key_, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              c.status)
        << c.path;
    EXPECT_EQ(Open(key_, c.path, &key), c.status) << c.path;
  }
  HKEY longest = Create(key_, std::string(255, 'x'));
  EXPECT_NE(longest, nullptr);
  RegCloseKey(longest);

  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key_, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExA(key_, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExA(key_, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  const HKEY bogus[] = {nullptr, reinterpret_cast<HKEY>(0x7777),
                        reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u))};
  for (HKEY b : bogus) {
    EXPECT_EQ(Set(b, "v", REG_DWORD, Dword(1)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Open(b, "x", &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(b), ERROR_INVALID_HANDLE);
  }
  HKEY closed = Create(key_, "closed");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(Get(closed, "v").status, ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(Registry, HandleOfADeletedKeyAnswersKeyDeleted) {
  HKEY doomed = Create(key_, "doomed");
  HKEY child = Create(key_, "tree\\child");
  ASSERT_EQ(Set(doomed, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(key_, "doomed"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(key_, "tree"), ERROR_SUCCESS);

  for (HKEY gone : {doomed, child}) {
    EXPECT_EQ(Get(gone, "v").status, ERROR_KEY_DELETED);
    EXPECT_EQ(Set(gone, "v", REG_DWORD, Dword(2)), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(gone, "v"), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(gone, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_KEY_DELETED);
    char name[16];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(gone, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
  }
  // A new key of the same name is another key.
  HKEY reborn = Create(key_, "doomed");
  EXPECT_EQ(Get(doomed, "v").status, ERROR_KEY_DELETED);
  EXPECT_EQ(Get(reborn, "v").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  RegCloseKey(reborn);
}

TEST_F(Registry, DeleteKeyRefusesKeysWithSubkeys) {
  RegCloseKey(Create(key_, "parent\\child"));
  EXPECT_EQ(RegDeleteKeyA(key_, "parent"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(key_, "parent\\child"));
  EXPECT_EQ(RegDeleteKeyA(key_, "PARENT\\Child"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(key_, "parent\\child"));
  EXPECT_EQ(RegDeleteKeyA(key_, "parent\\child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(key_, nullptr), ERROR_INVALID_PARAMETER);

  // "" deletes the key of the handle; a hive cannot be deleted.
  HKEY parent = nullptr;
  ASSERT_EQ(Open(key_, "parent", &parent), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(parent, ""), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(key_, "parent"));
  RegCloseKey(parent);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key_, "missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteTreeRemovesEverythingBelow) {
  std::string deep = "tree";
  for (int i = 0; i < 30; ++i) {
    deep += "\\level" + std::to_string(i);
    HKEY k = Create(key_, deep);
    ASSERT_EQ(Set(k, "v", REG_DWORD, Dword(static_cast<DWORD>(i))), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  HKEY keep = Create(key_, "keep");
  ASSERT_EQ(Set(keep, "v", REG_SZ, Sz("kept")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "own", REG_SZ, Sz("own")), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteTreeA(key_, "TREE"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(key_, "tree"));
  EXPECT_EQ(Get(keep, "v").data, Sz("kept"));
  EXPECT_EQ(RegDeleteTreeA(key_, "tree"), ERROR_FILE_NOT_FOUND);

  // Without a subkey: the key's subkeys and values go, the key stays.
  EXPECT_EQ(RegDeleteTreeA(key_, nullptr), ERROR_SUCCESS);
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(Get(keep, "v").status, ERROR_KEY_DELETED);
  RegCloseKey(keep);

  // Nothing of the deleted keys is left in the file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(qm::platform::RegistryPath().c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* orphans = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT (SELECT count(*) FROM vals WHERE key NOT IN"
                               " (SELECT id FROM keys)) + (SELECT count(*) FROM keys WHERE"
                               " parent IS NOT NULL AND parent NOT IN (SELECT id FROM keys))",
                               -1, &orphans, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(orphans), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(orphans, 0), 0);
  sqlite3_finalize(orphans);
  sqlite3_close(db);
}

TEST_F(Registry, EnumerationAndKeyInformation) {
  for (const char* name : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(key_, name));
  for (const char* name : {"zulu", "Alpha", "mike"})
    ASSERT_EQ(Set(key_, name, REG_SZ, Sz(name)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key_, "ALPHA", REG_BINARY, Bytes(300, 1)), ERROR_SUCCESS);

  std::vector<std::string> keys;
  char name[32];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    char className[4] = "xyz";
    DWORD classSize = sizeof className;
    unsigned char written[8] = {};
    LONG status = RegEnumKeyExA(key_, i, name, &size, nullptr, className, &classSize, written);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    EXPECT_EQ(classSize, 0u);
    EXPECT_STREQ(className, "");
    EXPECT_NE(std::memcmp(written, "\0\0\0\0\0\0\0\0", 8), 0);
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  DWORD tiny = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExA(key_, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  // Values in the order they were first set, a replaced one keeping its place.
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name, type = 0, dataSize = 0;
    LONG status = RegEnumValueA(key_, i, name, &size, nullptr, &type, nullptr, &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    values.push_back(name);
    if (values.back() == "Alpha") {
      EXPECT_EQ(type, REG_BINARY);
      EXPECT_EQ(dataSize, 300u);
    }
  }
  EXPECT_EQ(values, (std::vector<std::string>{"zulu", "Alpha", "mike"}));
  BYTE data[10];
  DWORD size = sizeof name, dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key_, 1, name, &size, nullptr, nullptr, data, &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 300u);

  DWORD subKeys = 0, maxSubKey = 0, count = 0, maxName = 0, maxData = 0;
  unsigned char written[8] = {};
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                             &count, &maxName, &maxData, nullptr, written),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKey, 5u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 300u);
  // The last change, as a FILETIME: 100-ns units since 1601.
  std::uint64_t fileTime = 0;
  std::memcpy(&fileTime, written, 8);
  const auto unixSeconds = static_cast<std::int64_t>(fileTime / 10000000 - 11644473600ull);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_LE(unixSeconds, now);
  EXPECT_GT(unixSeconds, now - 3600);
}

TEST_F(Registry, HandlesHaveTheRightsTheyWereOpenedWith) {
  RegCloseKey(Create(key_, "existing"));
  ASSERT_EQ(Set(key_, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);

  HKEY reader = nullptr, writer = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, path_, &reader, KEY_READ), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, path_, &writer, KEY_SET_VALUE), ERROR_SUCCESS);
  EXPECT_EQ(Get(reader, "v").status, ERROR_SUCCESS);
  EXPECT_EQ(Set(reader, "v", REG_DWORD, Dword(2)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(reader, "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(writer, "v", REG_DWORD, Dword(3)), ERROR_SUCCESS);
  EXPECT_EQ(Get(writer, "v").status, ERROR_ACCESS_DENIED);
  char name[16];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(writer, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  // Creating through a read-only handle opens what exists, creates nothing.
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(reader, "existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegCreateKeyExA(reader, "new", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_FALSE(KeyExists(key_, "new"));
  RegCloseKey(reader);
  RegCloseKey(writer);
  EXPECT_EQ(Get(key_, "v").data, Dword(3));
}

TEST_F(Registry, TransactionGroupsCallsAndRollsBackWhatIsNotCommitted) {
  {
    qm::platform::RegistryTransaction transaction;
    ASSERT_EQ(transaction.status(), ERROR_SUCCESS);
    ASSERT_EQ(Set(key_, "a", REG_DWORD, Dword(1)), ERROR_SUCCESS);
    RegCloseKey(Create(key_, "made"));
  }  // not committed
  EXPECT_EQ(Get(key_, "a").status, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(KeyExists(key_, "made"));

  {
    qm::platform::RegistryTransaction transaction;
    ASSERT_EQ(Set(key_, "a", REG_DWORD, Dword(1)), ERROR_SUCCESS);
    // A failing call changes nothing and the transaction goes on.
    EXPECT_EQ(RegDeleteKeyA(key_, "missing"), ERROR_FILE_NOT_FOUND);
    {
      qm::platform::RegistryTransaction inner;
      ASSERT_EQ(Set(key_, "inner", REG_DWORD, Dword(2)), ERROR_SUCCESS);
    }  // only the inner part is undone
    {
      qm::platform::RegistryTransaction inner;
      ASSERT_EQ(Set(key_, "kept", REG_DWORD, Dword(3)), ERROR_SUCCESS);
      EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    // Until the commit another process does not see the writes, and does
    // not wait for them either.
    auto outside = qm::test::RunChild({Helper(), "get", path_, "a"});
    EXPECT_EQ(outside.exitCode, 1) << outside.out;
    EXPECT_EQ(transaction.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(Get(key_, "a").data, Dword(1));
  EXPECT_EQ(Get(key_, "inner").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Get(key_, "kept").data, Dword(3));
  auto outside = qm::test::RunChild({Helper(), "get", path_, "a"});
  EXPECT_EQ(outside.out, "4 01000000\n");
}

TEST_F(Registry, ThreadsShareTheRegistrySafely) {
  constexpr int kThreads = 4, kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        qm::platform::RegistryTransaction transaction;
        DWORD value = 0, size = 4;
        LONG status = RegQueryValueExA(key_, "counter", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ++failures;
        ++value;
        if (Set(key_, "counter", REG_DWORD, Dword(value)) != ERROR_SUCCESS) ++failures;
        if (transaction.Commit() != ERROR_SUCCESS) ++failures;
        // Plain calls from several threads at once, each with its own key.
        std::string own = "t" + std::to_string(t);
        HKEY k = nullptr;
        if (RegCreateKeyExA(key_, own.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr) != ERROR_SUCCESS ||
            Set(k, std::to_string(i).c_str(), REG_DWORD, Dword(1)) != ERROR_SUCCESS)
          ++failures;
        RegCloseKey(k);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Get(key_, "counter").data, Dword(kThreads * kRounds));
  for (int t = 0; t < kThreads; ++t) {
    HKEY k = nullptr;
    ASSERT_EQ(Open(key_, "t" + std::to_string(t), &k), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(values, static_cast<DWORD>(kRounds));
    RegCloseKey(k);
  }
}

TEST_F(Registry, ValuesWrittenByOneProcessAreReadByAnother) {
  auto written = qm::test::RunChild({Helper(), "set", path_ + "\\From Child", "Greeting", "hi"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  HKEY key = nullptr;
  ASSERT_EQ(Open(key_, "FROM CHILD", &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, "greeting").data, Sz("hi"));
  RegCloseKey(key);

  HKEY mine = Create(key_, "From Parent");
  ASSERT_EQ(Set(mine, "Port", REG_DWORD, Dword(0x50)), ERROR_SUCCESS);
  RegCloseKey(mine);
  auto read = qm::test::RunChild({Helper(), "get", path_ + "\\from parent", "PORT"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "4 50000000\n");

  // A key deleted by another process is gone for the handles of this one.
  HKEY held = nullptr;
  ASSERT_EQ(Open(key_, "From Parent", &held), ERROR_SUCCESS);
  auto deleted = qm::test::RunChild(
      {(qm::test::BinDir() / "qm_reg").string(), "delete", "HKCU\\" + path_ + "\\From Parent", "/f"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(Get(held, "Port").status, ERROR_KEY_DELETED);
  RegCloseKey(held);
}

TEST_F(Registry, AKilledWriterLeavesTheRegistryReadableWithTheOldValues) {
  constexpr int kValues = 48;
  for (int i = 0; i < kValues; ++i)
    ASSERT_EQ(Set(key_, ("v" + std::to_string(i)).c_str(), REG_BINARY, Bytes{0x01}),
              ERROR_SUCCESS);

  // 48 values of 64 KiB: more than SQLite keeps in memory, so the unfinished
  // transaction reaches the disk before the writer dies.
  qm::test::ChildProcess writer({Helper(), "hold", path_, std::to_string(kValues), "65536"});
  ASSERT_EQ(writer.ReadLine(), "ready");
  // Readers go on while the writer holds its transaction.
  EXPECT_EQ(Get(key_, "v0").data, Bytes{0x01});
  writer.Kill(SIGKILL);
  writer.Wait();
  EXPECT_EQ(writer.signal(), SIGKILL);

  for (int i = 0; i < kValues; ++i)
    EXPECT_EQ(Get(key_, ("v" + std::to_string(i)).c_str()).data, Bytes{0x01}) << i;
  auto fresh = qm::test::RunChild({Helper(), "get", path_, "v47"});
  EXPECT_EQ(fresh.out, "3 01\n");
  EXPECT_EQ(Set(key_, "after", REG_DWORD, Dword(1)), ERROR_SUCCESS);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(qm::platform::RegistryPath().c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

TEST_F(Registry, ProcessesWritingAtOnceLoseNoWrites) {
  constexpr int kProcesses = 4, kRounds = 25;
  std::vector<std::unique_ptr<qm::test::ChildProcess>> writers;
  for (int p = 0; p < kProcesses; ++p)
    writers.push_back(std::make_unique<qm::test::ChildProcess>(std::vector<std::string>{
        Helper(), "count", path_, "Counter", std::to_string(kRounds)}));
  for (auto& writer : writers) {
    auto result = writer->Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
  EXPECT_EQ(Get(key_, "counter").data, Dword(kProcesses * kRounds));
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(1 + kProcesses * kRounds));
}

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Tests that need a registry file of their own: the process switches to it
// and back to the shared one afterwards.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { qm::platform::CloseRegistry(); }
  void TearDown() override { qm::platform::CloseRegistry(); }

  void UseFile(const std::filesystem::path& path) {
    qm::platform::CloseRegistry();
    env_.Set("QM_REGISTRY", path.string());
  }

  std::string ReadText(HKEY hive, const char* key, const char* name) {
    char text[512] = {};
    DWORD size = sizeof text;
    LONG status = RegGetValueA(hive, key, name, RRF_RT_REG_SZ, nullptr, text, &size);
    return status == ERROR_SUCCESS ? text : "<" + std::to_string(status) + ">";
  }

  qm::test::TempDir dir_;
  ScopedEnvironment env_;
};

mode_t Mode(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

TEST_F(RegistryFile, CreatedOwnerOnlyWithItsFolders) {
  const auto path = dir_ / "one" / "two" / "registry.db";
  UseFile(path);
  const mode_t oldMask = umask(0);
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Mode");
  umask(oldMask);
  ASSERT_EQ(Set(key, "v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(qm::platform::RegistryPath(), path.string());
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(dir_ / "one"), 0700u);
  EXPECT_EQ(Mode(dir_ / "one" / "two"), 0700u);
  // The write-ahead log and its index, open while the connection is.
  for (const char* suffix : {"-wal", "-shm"}) {
    auto companion = path.string() + suffix;
    ASSERT_TRUE(std::filesystem::exists(companion)) << companion;
    EXPECT_EQ(Mode(companion), 0600u) << companion;
  }
}

// Several processes meeting a registry that does not exist yet, or an empty
// file where it should be: all of them get to work, and the file is set up
// and seeded once.
TEST_F(RegistryFile, ProcessesCreatingTheFileTogetherAllSucceed) {
  env_.Set("XDG_DOCUMENTS_DIR", "/together");
  for (bool emptyFileFirst : {false, true}) {
    const auto path = dir_ / (emptyFileFirst ? "empty" : "none") / "registry.db";
    if (emptyFileFirst) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path).close();
    }
    UseFile(path);
    constexpr int kProcesses = 4;
    std::vector<std::unique_ptr<qm::test::ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p)
      children.push_back(std::make_unique<qm::test::ChildProcess>(std::vector<std::string>{
          Helper(), "set", "Software\\Together", "p" + std::to_string(p), "x"}));
    for (auto& child : children) {
      auto result = child->Finish();
      EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Together", &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(values, static_cast<DWORD>(kProcesses));
    RegCloseKey(key);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Personal"), "/together");
    // Nothing is left of the files new registries are built in.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
      EXPECT_EQ(entry.path().string().rfind(path.string(), 0), 0u) << entry.path();
      EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
      ++files;
    }
    EXPECT_LE(files, 3u);  // the file, its WAL and the WAL's index
  }
}

TEST_F(RegistryFile, AnExistingFileOpenToOthersIsNarrowed) {
  const auto path = dir_ / "registry.db";
  std::ofstream(path).close();
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  UseFile(path);
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SYSTEM", &key, KEY_READ), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Mode(path), 0600u);
}

TEST_F(RegistryFile, SeededOnceWhenFirstCreated) {
  env_.Set("XDG_DOCUMENTS_DIR", "/srv/docs/");
  env_.Set("XDG_DATA_HOME", "/srv/data");
  UseFile(dir_ / "registry.db");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Personal"), "/srv/docs");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Favorites"), "/srv/data/Favorites");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                     "ProgramFilesDir"),
            "/srv/data");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                     "ProductType"),
            "WINNT");
  // Stored as the system stores text: with the terminator.
  HKEY folders = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, kShellFolders, &folders), ERROR_SUCCESS);
  EXPECT_EQ(Get(folders, "Personal").data, Sz("/srv/docs"));
  EXPECT_EQ(Get(folders, "Personal").type, REG_SZ);

  // Removed by the user, not brought back when the file is opened again.
  ASSERT_EQ(RegDeleteValueA(folders, "Personal"), ERROR_SUCCESS);
  RegCloseKey(folders);
  qm::platform::CloseRegistry();
  env_.Set("XDG_DOCUMENTS_DIR", "/elsewhere");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Personal"),
            "<" + std::to_string(ERROR_FILE_NOT_FOUND) + ">");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Favorites"), "/srv/data/Favorites");
  // Nor by another process opening it.
  auto child = qm::test::RunChild({Helper(), "get", kShellFolders, "Personal"});
  EXPECT_EQ(child.exitCode, 1);

  // A new file is seeded anew.
  UseFile(dir_ / "second.db");
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kShellFolders, "Personal"), "/elsewhere");
}

TEST_F(RegistryFile, DocumentsFolderFollowsTheXdgUserDirectories) {
  const std::string home = (dir_ / "home").string();
  const std::string config = (dir_ / "config").string();
  std::filesystem::create_directories(config);
  env_.Set("HOME", home);
  env_.Set("XDG_CONFIG_HOME", config);
  env_.Unset("XDG_DOCUMENTS_DIR");
  struct Case {
    const char* userDirs;  // null: no file
    std::string expected;
  } cases[] = {
      {nullptr, home + "/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home + "/Dokumente"},
      {"# comment\n  XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n", "/data/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
      {"XDG_DOCUMENTS_DIR=relative\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", home + "/Documents"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(config + "/user-dirs.dirs");
    if (c.userDirs) std::ofstream(config + "/user-dirs.dirs") << c.userDirs;
    EXPECT_EQ(qm::platform::DocumentsFolder(), c.expected) << (c.userDirs ? c.userDirs : "none");
  }
  env_.Set("XDG_DOCUMENTS_DIR", "/from/environment");
  EXPECT_EQ(qm::platform::DocumentsFolder(), "/from/environment");

  // The seeded folders without XDG_DATA_HOME (or with a relative one).
  env_.Set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(qm::platform::FavoritesFolder(), home + "/.local/share/Favorites");
  EXPECT_EQ(qm::platform::ProgramFilesFolder(), home + "/.local/share");
}

TEST_F(RegistryFile, DefaultPathFollowsXdgConfigHome) {
  env_.Unset("QM_REGISTRY");
  env_.Set("XDG_CONFIG_HOME", (dir_ / "cfg").string());
  EXPECT_EQ(qm::platform::RegistryPath(), (dir_ / "cfg" / "qm_sync" / "registry.db").string());
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Default");
  RegCloseKey(key);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "cfg" / "qm_sync" / "registry.db"));
  qm::platform::CloseRegistry();
  env_.Unset("XDG_CONFIG_HOME");
  env_.Set("HOME", (dir_ / "home").string());
  EXPECT_EQ(qm::platform::RegistryPath(),
            (dir_ / "home" / ".config" / "qm_sync" / "registry.db").string());
}

TEST_F(RegistryFile, HandlesDoNotOutliveTheirFile) {
  UseFile(dir_ / "first.db");
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\First");
  UseFile(dir_ / "second.db");
  EXPECT_EQ(Get(key, "v").status, ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryFile, UnusableFilesAreReported) {
  const auto garbage = dir_ / "garbage.db";
  std::ofstream(garbage) << std::string(4096, 'x');
  UseFile(garbage);
  HKEY key = nullptr;
  EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
  EXPECT_EQ(key, nullptr);
  // The file is left as it was.
  EXPECT_EQ(std::filesystem::file_size(garbage), 4096u);

  UseFile("/proc/no-such-folder/registry.db");
  EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software", &key), ERROR_CANTOPEN);
  qm::platform::RegistryTransaction transaction;
  EXPECT_EQ(transaction.status(), ERROR_CANTOPEN);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_CANTOPEN);
  EXPECT_EQ(transaction.Commit(), ERROR_CANTOPEN);
}

}  // namespace
