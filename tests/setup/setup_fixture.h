#pragma once

// Shared by the installer's tests: a worker run with a recording observer,
// registry reads and file helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "deployment.h"
#include "temp_dir.h"

namespace qm::setup::test {

namespace fs = std::filesystem;

class recording_observer : public deployment_observer {
 public:
  struct box {
    std::u16string text;
    std::u16string caption;
    UINT type;
  };
  void step(const std::u16string& text, int position) override;
  int ask(const std::u16string& text, const std::u16string& caption, UINT type) override;
  // Answers of the next questions, in order; without one: IDOK / IDIGNORE.
  std::vector<int> answers;
  std::vector<std::u16string> steps;
  std::vector<int> positions;
  std::vector<box> boxes;

 private:
  std::mutex mutex_;
};

std::string read_file(const fs::path& path);
std::optional<std::string> reg_string(HKEY root, const std::string& key, const char* name);
std::optional<unsigned> reg_dword(HKEY root, const std::string& key, const char* name);
bool key_exists(HKEY root, const std::string& key);
void set_string(HKEY root, const std::string& key, const char* name, const std::string& data);
void set_dword(HKEY root, const std::string& key, const char* name, unsigned value);

// Worker options for a test: no step pause to speak of, a mail-client name
// no other program on the machine has, a small file standing in for this
// program as the uninstaller.
deployment_options test_options(setup_mode mode, const fs::path& folder, const fs::path& setup_program);

// Runs the worker to its end on its own thread.
void run_worker(const deployment_options& options, recording_observer& observer, bool* succeeded = nullptr);

// The files an installation writes into its folder.
inline const std::vector<std::string> kInstalledFiles = {"Setup", "qm_sync_ouladin.so", "qm_sync_form.so",
                                                         "qm_sync_language.so", "qm_sync_help.html",
                                                         "qm_sync_log.txt"};

}  // namespace qm::setup::test
