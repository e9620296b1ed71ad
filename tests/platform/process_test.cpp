#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "win32/process.h"
#include "win32/thread.h"

extern char** environ;

namespace {

std::vector<PROCESSENTRY32> Snapshot() {
  std::vector<PROCESSENTRY32> all;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  if (snapshot == INVALID_HANDLE_VALUE) return all;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    all.push_back(entry);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(CloseHandle(snapshot));
  return all;
}

std::optional<PROCESSENTRY32> FindPid(const std::vector<PROCESSENTRY32>& all, pid_t pid) {
  for (const auto& e : all)
    if (e.th32ProcessID == static_cast<DWORD>(pid)) return e;
  return std::nullopt;
}

// A child that waits on its standard input until the test closes the pipe.
class WaitingChild {
 public:
  explicit WaitingChild(const std::string& program) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // glibc's posix_spawn returns once the child has run exec, so the
    // process already shows the new program.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    write_end_ = fds[1];
  }
  ~WaitingChild() { Finish(); }
  void Finish() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int write_end_ = -1;
};

TEST(ProcessSnapshot, ListsThisProcessWithItsProgramNameAndParent) {
  const auto all = Snapshot();
  const auto self = FindPid(all, ::getpid());
  ASSERT_TRUE(self);
  EXPECT_STREQ(self->szExeFile, "platform_tests");
  EXPECT_EQ(self->th32ParentProcessID, static_cast<DWORD>(::getppid()));
  EXPECT_GE(self->cntThreads, 1u);
  EXPECT_EQ(self->dwSize, sizeof(PROCESSENTRY32));
}

TEST(ProcessSnapshot, ListsAChildUnderItsFullProgramNameUntilItEnds) {
  // A name longer than the kernel's 15-byte command name, as the installer
  // compares whole program names.
  qm::test::TempDir dir;
  const auto program = dir / "qm_long_program_name_mailhost";
  std::filesystem::copy_file("/bin/cat", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  WaitingChild child(program.string());
  ASSERT_GT(child.pid(), 0);
  const auto entry = FindPid(Snapshot(), child.pid());
  ASSERT_TRUE(entry);
  EXPECT_STREQ(entry->szExeFile, "qm_long_program_name_mailhost");
  EXPECT_EQ(entry->th32ParentProcessID, static_cast<DWORD>(::getpid()));

  const pid_t pid = child.pid();
  child.Finish();
  EXPECT_FALSE(FindPid(Snapshot(), pid));
}

TEST(ProcessSnapshot, RefusesBadHandlesSizesAndKinds) {
  EXPECT_EQ(CreateToolhelp32Snapshot(0x8 /* modules */, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry - 1;
  EXPECT_FALSE(Process32First(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  entry.dwSize = sizeof entry;
  EXPECT_TRUE(Process32First(snapshot, &entry));
  const DWORD first = entry.th32ProcessID;
  EXPECT_TRUE(Process32Next(snapshot, &entry));
  EXPECT_TRUE(Process32First(snapshot, &entry));  // starts over
  EXPECT_EQ(entry.th32ProcessID, first);

  EXPECT_TRUE(qm::platform::CloseProcessSnapshot(snapshot));
  EXPECT_FALSE(qm::platform::CloseProcessSnapshot(snapshot));
  EXPECT_FALSE(Process32Next(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  int not_a_snapshot = 0;
  EXPECT_FALSE(Process32First(&not_a_snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

void SayExitHandlersRan() { std::fputs("exit handlers ran\n", stderr); }

TEST(ExitProcessDeathTest, DefaultEndsTheProcessWithTheCodeAfterExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(SayExitHandlersRan);
        ExitProcess(7);
        std::fputs("returned\n", stderr);
        std::abort();
      },
      testing::ExitedWithCode(7), "exit handlers ran");
  EXPECT_EXIT(ExitProcess(0), testing::ExitedWithCode(0), "");
}

TEST(ExitProcess, ReplacedHandlerReceivesTheCodeAndMayReturn) {
  std::vector<UINT> codes;
  EXPECT_FALSE(qm::platform::SetExitProcessHandler([&](UINT code) { codes.push_back(code); }));
  ExitProcess(0);
  ExitProcess(3);
  auto previous = qm::platform::SetExitProcessHandler({});
  EXPECT_TRUE(previous);
  EXPECT_EQ(codes, (std::vector<UINT>{0, 3}));
}

TEST(RunProcess, WaitsForTheExitStatusAndKillsAtTheBound) {
  const struct {
    std::vector<std::string> args;
    bool finished, timed_out;
    int exit_code;
  } cases[] = {
      {{"-c", "exit 0"}, true, false, 0},
      {{"-c", "exit 7"}, true, false, 7},
      {{"-c", "kill -9 $$"}, true, false, 128 + 9},
      {{"-c", "sleep 30"}, false, true, -1},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const qm::platform::ProcessRun run = qm::platform::RunProcess("/bin/sh", c.args, std::chrono::milliseconds(300));
    EXPECT_TRUE(run.started) << c.args[1];
    EXPECT_EQ(run.finished, c.finished) << c.args[1];
    EXPECT_EQ(run.timed_out, c.timed_out) << c.args[1];
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1];
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

TEST(RunProcess, RefusesRelativeAndMissingPrograms) {
  EXPECT_FALSE(qm::platform::RunProcess("sh", {"-c", "exit 0"}, std::chrono::seconds(5)).started);
  const qm::platform::ProcessRun missing = qm::platform::RunProcess("/no/such/program", {}, std::chrono::seconds(5));
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
