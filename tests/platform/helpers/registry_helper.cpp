// A second process for the registry tests. Keys are under HKEY_CURRENT_USER.
//   registry_helper set KEY NAME TEXT        write a REG_SZ (with terminator)
//   registry_helper get KEY NAME             print the type and the data in hex
//   registry_helper hold KEY COUNT SIZE      in one transaction overwrite the
//       values v0..v(COUNT-1) with SIZE bytes of 0xEE each, print "ready" and
//       wait for stdin to close (the test kills the process before that)
//   registry_helper count KEY NAME TIMES     TIMES transactions that each add
//       1 to the REG_DWORD NAME and write a value of their own

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/registry.h"

namespace {

int Fail(const char* what, LONG status) {
  std::fprintf(stderr, "%s failed: %d\n", what, static_cast<int>(status));
  return 1;
}

HKEY Create(const char* path) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) Fail("RegCreateKeyExA", status);
  return key;
}

int Set(char** argv) {
  HKEY key = Create(argv[2]);
  if (!key) return 1;
  const char* text = argv[4];
  LONG status = RegSetValueExA(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 0 : Fail("RegSetValueExA", status);
}

int Get(char** argv) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail("RegOpenKeyExA", status);
  DWORD type = 0, size = 0;
  status = RegQueryValueExA(key, argv[3], nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExA(key, argv[3], nullptr, &type, data.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail("RegQueryValueExA", status);
  std::printf("%u ", type);
  for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
  std::printf("\n");
  return 0;
}

int Hold(char** argv) {
  const int count = std::atoi(argv[3]);
  const std::vector<BYTE> data(static_cast<size_t>(std::atoi(argv[4])), 0xEE);
  qm::platform::RegistryTransaction transaction;
  if (transaction.status() != ERROR_SUCCESS) return Fail("transaction", transaction.status());
  HKEY key = Create(argv[2]);
  if (!key) return 1;
  for (int i = 0; i < count; ++i) {
    std::string name = "v" + std::to_string(i);
    LONG status = RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data.data(),
                                 static_cast<DWORD>(data.size()));
    if (status != ERROR_SUCCESS) return Fail("RegSetValueExA", status);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;  // never committed
}

int Count(char** argv) {
  const int times = std::atoi(argv[4]);
  for (int i = 0; i < times; ++i) {
    qm::platform::RegistryTransaction transaction;
    HKEY key = Create(argv[2]);
    if (!key) return 1;
    DWORD value = 0, size = sizeof value;
    LONG status = RegQueryValueExA(key, argv[3], nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &size);
    if (status == ERROR_FILE_NOT_FOUND) value = 0;
    else if (status != ERROR_SUCCESS) return Fail("RegQueryValueExA", status);
    ++value;
    status = RegSetValueExA(key, argv[3], 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    if (status != ERROR_SUCCESS) return Fail("RegSetValueExA", status);
    std::string own = "p" + std::to_string(getpid()) + "_" + std::to_string(i);
    status = RegSetValueExA(key, own.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    if (status != ERROR_SUCCESS) return Fail("RegSetValueExA", status);
    RegCloseKey(key);
    status = transaction.Commit();
    if (status != ERROR_SUCCESS) return Fail("Commit", status);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "set" && argc == 5) return Set(argv);
  if (command == "get" && argc == 4) return Get(argv);
  if (command == "hold" && argc == 5) return Hold(argv);
  if (command == "count" && argc == 5) return Count(argv);
  std::fprintf(stderr, "usage: see the top of registry_helper.cpp\n");
  return 2;
}
