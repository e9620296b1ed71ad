#include "setup_fixture.h"

#include <fstream>
#include <iterator>

#include "registry_value.h"
#include "win32/message_box.h"
#include "win32/registry.h"

namespace qm::setup::test {

void recording_observer::step(const std::u16string& text, int position) {
  std::lock_guard lock(mutex_);
  steps.push_back(text);
  positions.push_back(position);
}

int recording_observer::ask(const std::u16string& text, const std::u16string& caption, UINT type) {
  std::lock_guard lock(mutex_);
  boxes.push_back({text, caption, type});
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> reg_string(HKEY root, const std::string& key, const char* name) {
  pcsync::registry_key k;
  if (!k.open(root, key.c_str(), KEY_READ)) return std::nullopt;
  return pcsync::read_string(k.get(), name);
}

std::optional<unsigned> reg_dword(HKEY root, const std::string& key, const char* name) {
  pcsync::registry_key k;
  if (!k.open(root, key.c_str(), KEY_READ)) return std::nullopt;
  return pcsync::read_dword(k.get(), name);
}

bool key_exists(HKEY root, const std::string& key) {
  pcsync::registry_key k;
  return k.open(root, key.c_str(), KEY_READ);
}

void set_string(HKEY root, const std::string& key, const char* name, const std::string& data) {
  pcsync::registry_key k;
  ASSERT_TRUE(k.create(root, key.c_str(), KEY_ALL_ACCESS));
  ASSERT_TRUE(pcsync::write_string(k.get(), name, data));
}

void set_dword(HKEY root, const std::string& key, const char* name, unsigned value) {
  pcsync::registry_key k;
  ASSERT_TRUE(k.create(root, key.c_str(), KEY_ALL_ACCESS));
  ASSERT_TRUE(pcsync::write_dword(k.get(), name, value));
}

deployment_options test_options(setup_mode mode, const fs::path& folder, const fs::path& setup_program) {
  deployment_options options;
  options.mode = mode;
  options.folder = folder.string();
  options.setup_program = setup_program.string();
  options.mail_client = "qm-no-such-mail-client";
  options.step_pause = std::chrono::milliseconds(1);
  options.registration_bound = std::chrono::milliseconds(5000);
  return options;
}

void run_worker(const deployment_options& options, recording_observer& observer, bool* succeeded) {
  deployment worker(options, observer);
  worker.start();
  worker.join();
  EXPECT_TRUE(worker.done());
  if (succeeded) *succeeded = worker.succeeded();
}

}  // namespace qm::setup::test
