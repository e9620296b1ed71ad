// Every item of the real-world corpus reads and converts; what has no field
// in the item model is named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "corpus.h"
#include "item_import.h"

namespace {

TEST(CorpusConvert, EveryItemReadsAndConverts) {
  const std::filesystem::path corpus = qm::test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus of real-world items beside the checkout";
  std::map<std::string, int> dropped;
  int items = 0;
  for (const auto& [folder, kind] : qm::test::CorpusKinds()) {
    for (const std::filesystem::path& file : qm::test::CorpusFiles(folder)) {
      const qm::mailstore::foreign_file read = qm::mailstore::read_foreign_items(qm::test::Slurp(file));
      EXPECT_TRUE(read.errors.empty()) << file << ":" << read.errors[0].line << ": " << read.errors[0].message;
      EXPECT_EQ(read.items.size(), 1u) << file;
      for (const auto& item : read.items) {
        qm::mailstore::converted_item out;
        std::string error;
        EXPECT_TRUE(qm::mailstore::convert_item(item, kind, out, error)) << file << ": " << error;
        pc_sync_item parsed(kind);
        ASSERT_TRUE(parsed.parse(out.text));
        ++items;
        for (const std::string& what : out.dropped) ++dropped[what];
      }
    }
  }
  EXPECT_EQ(items, 55 + 39 + 18);
  for (const auto& [what, count] : dropped) std::cout << "not carried: " << what << " in " << count << " items\n";
}

}  // namespace
