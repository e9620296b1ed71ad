#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

extern char** environ;

namespace qm::service::test {
namespace {

std::string program() { return (qm::test::BinDir() / "qm_sync_service").string(); }

// Starts the program with its standard output and error on the given
// descriptors. The child is told to end with the test process, so a test
// that crashes leaves no service behind.
pid_t spawn(const std::vector<std::string>& args, int out_fd, int err_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  execve(argv[0], argv.data(), environ);
  _exit(127);
}

// Reads what the descriptor delivers until it closes or `deadline` passes.
std::string read_all(int fd, std::chrono::steady_clock::time_point deadline, bool stop_at_newline) {
  std::string out;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (stop_at_newline && out.find('\n') != std::string::npos) break;
  }
  return out;
}

}  // namespace

ServiceProcess::ServiceProcess(std::filesystem::path data_dir, std::vector<std::string> extra_args)
    : data_dir_(std::move(data_dir)) {
  std::filesystem::create_directories(data_dir_);
  std::vector<std::string> args = {program(), "--data", data_dir_.string(), "serve", "--listen", "127.0.0.1:0",
                                   "--control"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  int log = open((data_dir_ / "service.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = spawn(args, out[1], log >= 0 ? log : 2);
  close(out[1]);
  if (log >= 0) close(log);
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  // The program names its address on its first line of output.
  std::string line = read_all(out[0], std::chrono::steady_clock::now() + std::chrono::seconds(20), true);
  close(out[0]);
  size_t at = line.find("127.0.0.1:");
  if (at != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(line.substr(at + 10)));
}

ServiceProcess::~ServiceProcess() { stop(); }

bool ServiceProcess::alive() {
  if (pid_ < 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  exit_status_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

int ServiceProcess::stop() {
  if (pid_ < 0) return exit_status_;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return exit_status_;
}

size_t ServiceProcess::memory_kib(const char* field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoul(line.substr(prefix.size()));
  }
  return 0;
}

std::string ServiceProcess::log() const {
  std::ifstream file(data_dir_ / "service.log");
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

int run_service_command(const std::filesystem::path& data_dir, const std::vector<std::string>& args, std::string* out,
                        std::string* err) {
  std::vector<std::string> argv = {program(), "--data", data_dir.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawn(argv, out_pipe[1], err_pipe[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string o = read_all(out_pipe[0], deadline, false);
  std::string e = read_all(err_pipe[0], deadline, false);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (out) *out = o;
  if (err) *err = e;
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qm::service::test
