#pragma once

// Finding and running independent command-line tools from tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

// Finds a libwbxml tool on PATH into `variable`, or skips the test.
#define REQUIRE_TOOL(variable, name)                                      \
  const std::string variable = qm::test::find_on_path(name);              \
  if (variable.empty()) {                                                 \
    GTEST_SKIP() << name                                                  \
        " not found on PATH: install the Debian package libwbxml2-utils " \
        "to run this test";                                               \
  }

namespace qm::test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_bytes(const std::filesystem::path& path, const unsigned char* data,
                        std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Full path of an executable found on PATH, or empty.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t colon = folders.find(':', start);
    const std::string folder =
        folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

// Runs a program with its arguments, standard output and error to files
// (or inherited when empty); returns its exit status, or -1.
inline int run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& stdout_file = {}, const std::string& stderr_file = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdout_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (!stderr_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Decodes WBXML bytes with libwbxml's wbxml2xml, without indentation. True
// with the XML in *xml; false with the tool's output in *diagnostics.
inline bool decode_with_wbxml2xml(const std::string& tool, const unsigned char* data,
                                  std::size_t size, std::string* xml, std::string* diagnostics) {
  TempDir dir;
  write_bytes(dir / "in.wbxml", data, size);
  const int status = run_program(tool, {"-m", "0", "-o", (dir / "out.xml").string(),
                                        (dir / "in.wbxml").string()},
                                 (dir / "stdout").string(), (dir / "stderr").string());
  if (status != 0) {
    *diagnostics = read_text(dir / "stderr") + read_text(dir / "stdout");
    return false;
  }
  *xml = read_text(dir / "out.xml");
  return true;
}

}  // namespace qm::test
