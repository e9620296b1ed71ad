#pragma once

// What crosses between the add-in and the user-interface library
// (qm_sync_form.so): the callback block the add-in hands over once, the
// records passed with some window kinds, and the signatures of the library's
// exports, which the add-in looks up by name. Every field keeps its order;
// pointers have the native size. Nothing of these records is stored in a
// file or sent anywhere.

#include <cstdint>

#include "qm_settings_record.h"

// Run kinds of start_run and run_finished.
enum ui_run_kind : int {
  RUN_BACKUP = 0,
  RUN_RESTORE = 1,
  RUN_TWO_WAY = 2,
};

// Window kinds of _SetQumoWindow; a kind above WINDOW_CONTACTS does nothing.
enum ui_window_kind : unsigned {
  WINDOW_WIZARD = 0,        // data: account_settings* (not null)
  WINDOW_SETTINGS = 1,      // data: account_settings* or null
  WINDOW_PROGRESS = 2,      // show nonzero: start; zero: finish
  WINDOW_LOG = 3,
  WINDOW_ABOUT = 4,
  WINDOW_ERROR_REPORT = 5,  // data: error_report*
  WINDOW_CONTACTS = 6,      // data: contact_list*
};

// One contact offered for an invitation: zero-terminated texts in the
// ANSI code page; the name may be null.
struct contact_entry {
  char* email;
  char* name;
};

// The contacts the add-in offers (window kind 6). Owned by the add-in and
// valid only during the call; the library copies what it shows.
struct contact_list {
  contact_entry* entries;
  std::int32_t count;     // entries filled
  std::int32_t capacity;  // entries allocated
};

// The contacts the user ticked, handed to send_invitations. Built and freed
// by the library; valid only during the call. `entries` has room for every
// offered contact; the entries past `selected` are zero.
struct contact_selection {
  contact_entry* entries;
  std::int32_t selected;
  std::int32_t offered;
};

// A failed run's report (window kind 5). Owned by the add-in, which frees
// the two heap blocks when the call returns.
struct error_report {
  char* user;                    // zero-terminated user text
  char* payload;                 // payload_length bytes
  std::int32_t payload_length;
  std::int32_t result_code;
};

// The callback block. The add-in zeroes and fills it and passes its address
// to _SetNavigation; the library copies what it needs and writes
// run_finished.
struct ui_navigation {
  void (*start_run)(int kind, account_settings* override_settings);
  void (*registration_done)(account_settings* settings);
  void (*save_settings)(account_settings* settings);
  void (*run_finished)(int kind, int result);  // written by the library
  void (*send_invitations)(contact_selection* selection);
  const char* (*get_string)(int language, int row);
  int* language;  // 0 Chinese, 1 English
  void* reserved[7];
};

static_assert(sizeof(ui_navigation) == 14 * sizeof(void*));

// The library's exports (C calling convention, looked up by these names).
using SetNavigationFunction = int (*)(ui_navigation* navigation);
using SetQumoWindowFunction = int (*)(unsigned kind, int show, void* data);
using SetBarFunction = int (*)(int percent, const char* text);
using SetSyncContentFunction = int (*)(const char* local, const char* server);
using SetSyncBarFunction = int (*)(int ignored, const char* text);
using SetSyncNetworkFunction = int (*)(int state);

inline constexpr char kSetNavigationExport[] = "_SetNavigation";
inline constexpr char kSetQumoWindowExport[] = "_SetQumoWindow";
inline constexpr char kSetBarExport[] = "_SetBar";
inline constexpr char kSetSyncNetworkExport[] = "_SetSyncNetwork";
inline constexpr char kSetSyncBarExport[] = "_SetSyncBar";
inline constexpr char kSetSyncContentExport[] = "_SetSyncContent";
