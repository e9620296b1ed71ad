#pragma once

// The corpus of real-world items written by other programs: read where it
// lies, never copied into the project.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pc_sync_item.h"

namespace qm::test {

// QM_CORPUS_DIR when set, else the folder found at configure time; empty
// when there is none.
inline std::filesystem::path CorpusDir() {
  const char* from_environment = std::getenv("QM_CORPUS_DIR");
  std::filesystem::path dir = from_environment != nullptr ? from_environment : QM_CORPUS_DIR;
  if (dir.empty() || !std::filesystem::is_directory(dir / "contacts")) return {};
  return dir;
}

inline std::vector<std::pair<std::string, item_kind>> CorpusKinds() {
  return {{"contacts", item_kind::contact}, {"events", item_kind::appointment}, {"tasks", item_kind::task}};
}

inline std::vector<std::filesystem::path> CorpusFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir() / folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qm::test
