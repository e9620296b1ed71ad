#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_recorders.h"
#include "temp_dir.h"
#include "win32/shell.h"

namespace {

namespace fs = std::filesystem;
using qm::platform::ShellExecuteRequest;

INT_PTR Code(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

void WriteScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Reads everything a spawned script writes into the FIFO; the read waits
// until the script has opened, written and closed it.
std::string ReadFifo(const std::filesystem::path& fifo) {
  std::ifstream in(fifo);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the real default handler with PATH pointing first at a folder of
// test scripts, among them an `xdg-open` that reports how it was started.
class DefaultShellTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_handler_ = qm::platform::SetShellExecuteHandler({});
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    bin_ = dir_ / "bin";
    std::filesystem::create_directory(bin_);
    fifo_ = dir_ / "report";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    // Reports: its arguments in brackets, its working folder, what its
    // standard input is and whether descriptor `probe_fd_` reached it.
    report_ =
        "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; pwd; readlink /proc/$$/fd/0;"
        " if [ -e /proc/$$/fd/${QM_PROBE_FD:-99} ]; then echo inherited; else echo closed; fi; } > '" +
        fifo_.string() + "'\n";
    WriteScript(bin_ / "xdg-open", report_);
    setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    qm::platform::SetShellExecuteHandler(saved_handler_);
  }

  std::vector<std::string> Report() {
    std::vector<std::string> lines;
    std::string text = ReadFifo(fifo_);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  qm::test::TempDir dir_;
  std::filesystem::path bin_;
  std::filesystem::path fifo_;
  std::string report_;
  std::string saved_path_;
  qm::platform::ShellExecuteHandler saved_handler_;
};

TEST_F(DefaultShellTest, WebPageGoesToXdgOpenWithoutShellStdinOrInheritedDescriptors) {
  // A descriptor this program leaves inheritable must not reach the child.
  const int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 3);
  setenv("QM_PROBE_FD", std::to_string(probe).c_str(), 1);
  const std::string url = "http://localhost:8080/register.htm?a=1&b=$(touch x);";
  const INT_PTR result = Code(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOW));
  ::close(probe);
  ASSERT_GT(result, 32);
  const auto lines = Report();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[" + url + "]");  // one argument, nothing interpreted
  EXPECT_EQ(lines[2], "/dev/null");
  EXPECT_EQ(lines[3], "closed");
}

TEST_F(DefaultShellTest, DocumentIsOpenedByPathInTheRequestedFolder) {
  const auto help = dir_ / "qm_sync_help.html";
  std::ofstream(help) << "<html></html>";
  ASSERT_GT(Code(ShellExecuteA(nullptr, nullptr, help.c_str(), nullptr, dir_.path().c_str(), SW_SHOWNORMAL)),
            32);
  auto lines = Report();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[" + help.string() + "]");
  EXPECT_EQ(lines[1], std::filesystem::canonical(dir_.path()).string());

  // A bare name is looked for in the requested folder first, also when that
  // folder is given relative to ours; the document still reaches xdg-open,
  // which runs in the requested folder, by a path that names it there.
  const auto relative = fs::relative(dir_.path(), fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  ASSERT_GT(
      Code(ShellExecuteA(nullptr, "open", "qm_sync_help.html", nullptr, relative.c_str(), SW_SHOWNORMAL)),
      32);
  lines = Report();
  ASSERT_GE(lines.size(), 2u);
  ASSERT_GT(lines[0].size(), 2u);
  const fs::path reported = lines[0].substr(1, lines[0].size() - 2);
  EXPECT_TRUE(reported.is_absolute()) << reported;
  EXPECT_TRUE(fs::equivalent(reported, help)) << reported;
}

TEST_F(DefaultShellTest, ProgramIsStartedItselfWithItsParametersSplitLikeACommandLine) {
  const auto program = dir_ / "prog";
  WriteScript(program, report_);
  ASSERT_GT(
      Code(ShellExecuteA(nullptr, "open", program.c_str(), "a \"b c\" d\\\"e $HOME;", nullptr, SW_HIDE)), 32);
  const auto lines = Report();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[a][b c][d\"e][$HOME;]");
}

TEST_F(DefaultShellTest, ProgramNamedWithoutFolderIsFoundOnPath) {
  // As the installer starts the mail client by its bare program name.
  WriteScript(bin_ / "qm_fake_mailhost", report_);
  ASSERT_GT(Code(ShellExecuteA(nullptr, "open", "qm_fake_mailhost", nullptr, nullptr, SW_HIDE)), 32);
  const auto lines = Report();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "");  // started with no arguments
}

TEST_F(DefaultShellTest, FailuresReturnShellErrorCodes) {
  struct Case {
    const char* operation;
    std::string file;
    std::string directory;
    INT_PTR expected;
  };
  const Case cases[] = {
      {"open", (dir_ / "missing.html").string(), "", SE_ERR_FNF},
      {"open", "qm_no_such_program_anywhere", "", SE_ERR_FNF},
      {"open", "", "", SE_ERR_FNF},
      {"print", "http://localhost/", "", SE_ERR_NOASSOC},
      {"open", "http://localhost/", (dir_ / "no_folder").string(), SE_ERR_PNF},
  };
  for (const auto& c : cases) {
    const INT_PTR result = Code(ShellExecuteA(nullptr, c.operation, c.file.c_str(), nullptr,
                                              c.directory.empty() ? nullptr : c.directory.c_str(), SW_SHOW));
    EXPECT_EQ(result, c.expected) << c.operation << " " << c.file;
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(DefaultShellTest, WithoutXdgOpenNothingIsAssociated) {
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "http://localhost/", nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
}

TEST(ShellExecute, HandlerReceivesTheRequestAndDecidesTheResult) {
  {
    qm::test::ShellExecuteRecorder recorder;
    HWND owner = reinterpret_cast<HWND>(0x10);
    EXPECT_EQ(
        Code(ShellExecuteA(owner, "open", "/opt/qm/qm_sync_help.html", nullptr, nullptr, SW_SHOWNORMAL)), 42);
    EXPECT_EQ(
        Code(ShellExecuteA(nullptr, nullptr, "regsvr32", "qm_sync_ouladin.so /s /u", "/opt/qm", SW_NORMAL)),
        42);
    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].owner, owner);
    EXPECT_EQ(requests[0].operation, "open");
    EXPECT_EQ(requests[0].file, "/opt/qm/qm_sync_help.html");
    EXPECT_EQ(requests[0].parameters, "");
    EXPECT_EQ(requests[0].show_command, SW_SHOWNORMAL);
    EXPECT_EQ(requests[1].operation, "");
    EXPECT_EQ(requests[1].parameters, "qm_sync_ouladin.so /s /u");
    EXPECT_EQ(requests[1].directory, "/opt/qm");
  }
  qm::test::ShellExecuteRecorder failing(SE_ERR_FNF);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "x", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ShellExecute, CommandLineSplitsByWindowsRules) {
  using Args = std::vector<std::string>;
  const std::pair<std::string, Args> cases[] = {
      {"", {}},
      {"   ", {}},
      {"qm_sync_ouladin.so /s /u", {"qm_sync_ouladin.so", "/s", "/u"}},
      {"  a\t b  ", {"a", "b"}},
      {"\"C:/Program Files/x\" y", {"C:/Program Files/x", "y"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},                // backslashes not before a quote stay
      {"a\\\"b", {"a\"b"}},                  // \" is a quote
      {"\"a\\\\\" b", {"a\\", "b"}},         // \\" is a backslash, then the closing quote
      {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},  // "" inside quotes is a quote
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(qm::platform::SplitCommandLine(text), expected) << text;
}

}  // namespace
