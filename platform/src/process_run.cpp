#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "spawn_process.h"
#include "win32/process.h"

namespace qm::platform {

ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds bound) {
  ProcessRun run;
  if (program.empty() || program.front() != '/') {
    run.error = ENOENT;
    return run;
  }
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  pid_t pid = -1;
  run.error = SpawnProcess(program, false, args, std::string(), &pid);
  if (run.error != 0) return run;
  run.started = true;

  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto pause = std::chrono::milliseconds(1);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      run.error = errno;
      return run;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Past the bound the child and whatever it started go; it is reaped
      // so no zombie stays behind.
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      run.timed_out = true;
      return run;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  run.finished = true;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) run.exit_code = 128 + WTERMSIG(status);
  return run;
}

}  // namespace qm::platform
