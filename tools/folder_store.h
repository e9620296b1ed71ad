#pragma once

// A store kept as a folder of item files, for trying the engine without the
// mail client: each file holds one vCard or vCalendar text and its name is
// the item's local id. A server Add creates a file, a Replace rewrites it, a
// Delete removes it; an item's change stamp is derived from its content, so
// editing a file makes it a change of the next run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ws_db_adapter.h"

class folder_store final : public ws_db_adapter {
 public:
  // `extension` names the files the store creates (".vcf", ".vcs").
  folder_store(std::filesystem::path folder, std::string extension);

  int next_item(ws_db_item* item, bool first) override;
  int add_item(ws_db_item* item) override;
  int replace_item(ws_db_item* item) override;
  int delete_item(ws_db_item* item) override;

  // The stamp of an item text: never 0.
  static std::uint32_t stamp_of(const std::string& data);
  // A local id the store accepts as a file name: not empty, no path
  // separator, no control character, not "." or "..", not hidden.
  static bool is_plain_name(const std::string& luid);

 private:
  bool write_item(const std::string& name, const char* data, std::uint32_t length);
  std::string new_name();

  std::filesystem::path folder_;
  std::string extension_;
  std::vector<std::string> names_;  // the files of the current enumeration
  std::size_t position_ = 0;
  unsigned created_ = 0;
};
