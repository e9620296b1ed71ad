#pragma once

// The command line of qm_mailstore.

#include <string>
#include <vector>

struct mailstore_options {
  std::string profile;   // --profile FILE, else QM_MAILSTORE, else the default
  std::string command;   // list, show, import, export, edit, delete, clear
  std::string kind;      // contacts, calendar, tasks (outbox for list)
  std::vector<std::string> arguments;  // entry ids, files, a folder, PROPERTY=VALUE
};

constexpr const char* kMailstoreUsage =
    "usage: qm_mailstore [--profile FILE] COMMAND ...\n"
    "  list contacts|calendar|tasks|outbox   one line per item: EntryID, main fields, last change\n"
    "  show ENTRYID                           every property of one item\n"
    "  import contacts|calendar|tasks FILE... vCard 2.1/3.0, vCalendar 1.0/iCalendar 2.0\n"
    "  export contacts|calendar|tasks DIR     one file per item, as a sync sends it\n"
    "  edit ENTRYID PROPERTY=VALUE...         change properties and save\n"
    "  delete ENTRYID...                      remove items\n"
    "  clear contacts|calendar|tasks          remove every item of a folder\n"
    "The profile is --profile FILE, else $QM_MAILSTORE, else the mail host's default.\n"
    "Exit status: 0 done, 1 some item failed, 2 bad command line, 3 the profile cannot be opened.\n";

constexpr int kMailstoreDone = 0;
constexpr int kMailstoreItemFailed = 1;
constexpr int kMailstoreUsageError = 2;
constexpr int kMailstoreProfileError = 3;

// Reads the arguments (without the program name); false with a reason in
// *error when they are not usable.
bool parse_mailstore_options(const std::vector<std::string>& arguments, mailstore_options* options,
                             std::string* error);
