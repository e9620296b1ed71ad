#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "temp_dir.h"
#include "win32/file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qm::platform::CreateFolderPath;
using qm::platform::DeleteFolderTree;
using qm::platform::FileExists;
using qm::platform::FolderExists;
using qm::platform::WriteFileAtomically;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

DWORD Error() { return GetLastError(); }
constexpr DWORD E(LONG code) { return static_cast<DWORD>(code); }

TEST(CreateFolderPath, CreatesEveryMissingLevelFromTheLeft) {
  qm::test::TempDir dir;
  const fs::path deep = dir / "a" / "b" / "c";
  ASSERT_TRUE(CreateFolderPath(deep.string()));
  EXPECT_TRUE(FolderExists(deep.string()));
  EXPECT_TRUE(CreateFolderPath(deep.string()));  // all there already
  EXPECT_TRUE(CreateFolderPath((dir / "x" / "y/").string()));
  EXPECT_TRUE(FolderExists((dir / "x" / "y").string()));
  EXPECT_TRUE(CreateFolderPath((dir / "p//q").string()));
  EXPECT_TRUE(FolderExists((dir / "p" / "q").string()));
}

TEST(CreateFolderPath, FailsOnAnEmptyPathOrAFileInTheWay) {
  qm::test::TempDir dir;
  EXPECT_FALSE(CreateFolderPath(""));
  Write(dir / "User", "a file, not a folder");
  EXPECT_FALSE(CreateFolderPath((dir / "User" / "12345").string()));
  EXPECT_EQ(Error(), E(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateFolderPath((dir / "User").string()));
  EXPECT_EQ(Read(dir / "User"), "a file, not a folder");
}

TEST(FileExists, TellsFilesFromFoldersAndFollowsLinks) {
  qm::test::TempDir dir;
  Write(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    std::string path;
    bool file;
    bool folder;
  };
  const Case cases[] = {
      {(dir / "file").string(), true, false},     {(dir / "folder").string(), false, true},
      {(dir / "link").string(), true, false},     {(dir / "dangling").string(), false, false},
      {(dir / "missing").string(), false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
  }
}

TEST(WriteFileAtomically, WritesNewFileWithExactlyTheModeAndReplacesOldOne) {
  qm::test::TempDir dir;
  const fs::path file = dir / "dbconf_cont.tws";
  ASSERT_TRUE(WriteFileAtomically(file.string(), std::string("\x02\x01\xC8\x00", 4), 0600));
  EXPECT_EQ(Read(file), std::string("\x02\x01\xC8\x00", 4));
  EXPECT_EQ(Mode(file), 0600u);
  ASSERT_TRUE(WriteFileAtomically(file.string(), "new", 0644));
  EXPECT_EQ(Read(file), "new");
  EXPECT_EQ(Mode(file), 0644u);
  ASSERT_TRUE(WriteFileAtomically(file.string(), "", 0600));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"dbconf_cont.tws"});
}

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  qm::test::TempDir dir;
  const fs::path file = dir / "sync.log";
  Write(file, "old contents");

  // The file-size limit makes the write fail half-way (as a full disk would).
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteFileAtomically(file.string(), std::string(4096, 'n'), 0600);
  const DWORD error = Error();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, E(ERROR_DISK_FULL));
  EXPECT_EQ(Read(file), "old contents");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"sync.log"});
}

TEST(WriteFileAtomically, FailsWithoutTouchingAFolderInTheWayOrAMissingFolder) {
  qm::test::TempDir dir;
  fs::create_directory(dir / "target");
  Write(dir / "target" / "inside", "kept");
  EXPECT_FALSE(WriteFileAtomically((dir / "target").string(), "x", 0600));
  EXPECT_EQ(Read(dir / "target" / "inside"), "kept");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"target"});

  EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "file").string(), "x", 0600));
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(WriteFileAtomically("", "x", 0600));
  EXPECT_FALSE(WriteFileAtomically((dir / "target/").string(), "x", 0600));
}

TEST(WriteFileAtomically, ReplacesALinkInsteadOfWritingThroughIt) {
  qm::test::TempDir dir;
  Write(dir / "elsewhere", "not mine");
  fs::create_symlink(dir / "elsewhere", dir / "registry.db");
  ASSERT_TRUE(WriteFileAtomically((dir / "registry.db").string(), "mine", 0600));
  EXPECT_FALSE(fs::is_symlink(dir / "registry.db"));
  EXPECT_EQ(Read(dir / "registry.db"), "mine");
  EXPECT_EQ(Read(dir / "elsewhere"), "not mine");
}

TEST(Win32Files, CreateDirectoryAndAttributes) {
  qm::test::TempDir dir;
  const std::string folder = (dir / "Qumo_Sync").string();
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(Error(), E(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA((dir / "no" / "such").c_str(), nullptr));
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));

  Write(dir / "file", "x");
  Write(dir / "readonly", "x");
  fs::permissions(dir / "readonly", fs::perms::owner_read);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((dir / "file").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA((dir / "readonly").c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA((dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Error(), E(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA((dir / "missing" / "x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Files, DeleteFileAndRemoveDirectory) {
  qm::test::TempDir dir;
  Write(dir / "sync.log", "x");
  Write(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directory(dir / "empty");
  fs::create_directory(dir / "full");
  Write(dir / "full" / "f", "x");

  EXPECT_TRUE(DeleteFileA((dir / "sync.log").c_str()));
  EXPECT_FALSE(fs::exists(dir / "sync.log"));
  EXPECT_FALSE(DeleteFileA((dir / "sync.log").c_str()));
  EXPECT_EQ(Error(), E(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFileA((dir / "link").c_str()));
  EXPECT_TRUE(fs::exists(dir / "target"));
  EXPECT_FALSE(DeleteFileA((dir / "empty").c_str()));
  EXPECT_EQ(Error(), E(ERROR_ACCESS_DENIED));

  EXPECT_FALSE(RemoveDirectoryA((dir / "full").c_str()));
  EXPECT_EQ(Error(), E(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryA((dir / "target").c_str()));
  EXPECT_EQ(Error(), E(ERROR_DIRECTORY));
  EXPECT_TRUE(RemoveDirectoryA((dir / "empty").c_str()));
  EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST(Win32Files, CopyFileKeepsModeAndHonoursFailIfExists) {
  qm::test::TempDir dir;
  Write(dir / "Setup", "program v2");
  fs::permissions(dir / "Setup", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string target = (dir / "copy").string();
  ASSERT_TRUE(CopyFileA((dir / "Setup").c_str(), target.c_str(), TRUE));
  EXPECT_EQ(Read(target), "program v2");
  EXPECT_EQ(Mode(target), 0750u);

  Write(target, "older");
  EXPECT_FALSE(CopyFileA((dir / "Setup").c_str(), target.c_str(), TRUE));
  EXPECT_EQ(Error(), E(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(target), "older");
  ASSERT_TRUE(CopyFileA((dir / "Setup").c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Read(target), "program v2");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Setup", "copy"}));

  EXPECT_FALSE(CopyFileA((dir / "missing").c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Error(), E(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileA((dir / "Setup").c_str(), (dir / "no" / "copy").c_str(), FALSE));
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CopyFileA((dir / "Setup").c_str(), (dir / "no" / "copy").c_str(), TRUE));
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CopyFileA(dir.path().c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Error(), E(ERROR_ACCESS_DENIED));
}

TEST(Win32Files, CopyFileReplacesAProgramThatIsRunning) {
  // As the installer replaces its own copy while that copy may be running.
  qm::test::TempDir dir;
  const fs::path program = dir / "Setup";
  fs::copy_file("/bin/cat", program);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);

  Write(dir / "new", "new program");
  const BOOL copied = CopyFileA((dir / "new").c_str(), program.c_str(), FALSE);
  ::close(fds[1]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(copied);
  EXPECT_EQ(Read(program), "new program");
}

TEST(Win32Files, MoveFileReplacesOnlyWhenAsked) {
  qm::test::TempDir dir;
  Write(dir / "a", "A");
  Write(dir / "b", "B");
  EXPECT_FALSE(MoveFileExA((dir / "a").c_str(), (dir / "b").c_str(), 0));
  EXPECT_EQ(Error(), E(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(dir / "a"), "A");
  EXPECT_EQ(Read(dir / "b"), "B");
  ASSERT_TRUE(MoveFileExA((dir / "a").c_str(), (dir / "b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(Read(dir / "b"), "A");
  ASSERT_TRUE(MoveFileExA((dir / "b").c_str(), (dir / "c").c_str(), 0));
  EXPECT_EQ(Read(dir / "c"), "A");
  EXPECT_FALSE(MoveFileExA((dir / "missing").c_str(), (dir / "d").c_str(), 0));
  EXPECT_EQ(Error(), E(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExA((dir / "c").c_str(), (dir / "no" / "d").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Error(), E(ERROR_PATH_NOT_FOUND));
}

TEST(DeleteFolderTree, RemovesEverythingButNeverEntersLinks) {
  qm::test::TempDir dir;
  fs::create_directories(dir / "install" / "User" / "12345");
  Write(dir / "install" / "User" / "12345" / "dbconf_cont.tws", "x");
  fs::create_directory(dir / "outside");
  Write(dir / "outside" / "precious", "keep me");
  fs::create_directory_symlink(dir / "outside", dir / "install" / "User" / "link");

  ASSERT_TRUE(DeleteFolderTree((dir / "install" / "User").string()));
  EXPECT_FALSE(fs::exists(dir / "install" / "User"));
  EXPECT_TRUE(fs::exists(dir / "install"));
  EXPECT_EQ(Read(dir / "outside" / "precious"), "keep me");
  EXPECT_TRUE(DeleteFolderTree((dir / "install" / "User").string()));  // already gone
}

TEST(DeleteFolderTree, RefusesEmptyRelativeAndRootPaths) {
  for (const char* path : {"", "relative/folder", "/", "//", "/tmp/..", "/."}) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFolderTree(path)) << path;
    EXPECT_EQ(Error(), E(ERROR_INVALID_PARAMETER)) << path;
  }
}

}  // namespace
