#pragma once

// The account settings record: 1352 bytes, passed by address between the
// add-in and the user-interface library, so its layout is fixed. Texts are
// zero-terminated within their fields; numbers are little-endian.

#include <bit>
#include <cstddef>
#include <cstdint>

struct account_settings {
  char user[32];               // account number (decimal digits)
  char password[32];           // plain text
  char address[128];           // synchronisation URL
  char device_id[64];          // the device identifier
  char reserved[1024];         // zero
  char contacts_database[16];  // server database names
  char calendar_database[16];
  char tasks_database[16];
  std::uint32_t port;           // TCP port of the server
  std::uint32_t sync_mode;      // SyncML alert code 200..206
  std::uint32_t auto_save;      // non-zero: account and password are remembered
  std::uint32_t sync_contacts;  // non-zero: the store takes part
  std::uint32_t sync_calendar;
  std::uint32_t sync_tasks;
};

static_assert(std::endian::native == std::endian::little, "the record is little-endian");
static_assert(sizeof(account_settings) == 1352);
static_assert(offsetof(account_settings, user) == 0);
static_assert(offsetof(account_settings, password) == 32);
static_assert(offsetof(account_settings, address) == 64);
static_assert(offsetof(account_settings, device_id) == 192);
static_assert(offsetof(account_settings, reserved) == 256);
static_assert(offsetof(account_settings, contacts_database) == 1280);
static_assert(offsetof(account_settings, calendar_database) == 1296);
static_assert(offsetof(account_settings, tasks_database) == 1312);
static_assert(offsetof(account_settings, port) == 1328);
static_assert(offsetof(account_settings, sync_mode) == 1332);
static_assert(offsetof(account_settings, auto_save) == 1336);
static_assert(offsetof(account_settings, sync_contacts) == 1340);
static_assert(offsetof(account_settings, sync_calendar) == 1344);
static_assert(offsetof(account_settings, sync_tasks) == 1348);
