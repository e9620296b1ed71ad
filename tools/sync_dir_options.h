#pragma once

// The command line of qm_sync_dir.

#include <cstdint>
#include <string>
#include <vector>

struct sync_dir_store {
  std::string kind;  // "contacts", "calendar" or "tasks"
  std::uint32_t type_bit = 0;
  std::string folder;
  std::string remote_name;
  std::uint32_t mode = 200;
};

struct sync_dir_options {
  std::string url;
  std::string user;
  std::string password;
  std::uint8_t auth_kind = 1;  // 1 basic, 2 md5, 3 qumo
  std::string device_id = "qm_sync_dir";
  std::string changes_folder;
  std::vector<sync_dir_store> stores;
  bool help = false;  // --help: print the usage and stop
};

constexpr const char* kSyncDirUsage =
    "usage: qm_sync_dir --url URL --user NAME --password TEXT --changes DIR\n"
    "                   --store KIND=DIR [--store KIND=DIR ...]\n"
    "                   [--auth basic|md5|qumo] [--device-id ID]\n"
    "                   [--remote KIND=NAME] [--mode [KIND=]CODE]\n"
    "       qm_sync_dir --help\n"
    "KIND is contacts, calendar or tasks; CODE a sync mode from 200 to 205.\n"
    "Remote names default to cont, cal and task; the mode to 200.\n"
    "URL is http://HOST[:PORT]/PATH: the client speaks plain HTTP only.\n";

// Reads the arguments (without the program name); false with a reason in
// *error when they are not usable.
bool parse_sync_dir_options(const std::vector<std::string>& arguments, sync_dir_options* options,
                            std::string* error);
