#include "win32/shell.h"

#include "spawn_process.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

using qm::platform::ShellExecuteHandler;
using qm::platform::ShellExecuteRequest;

constexpr INT_PTR kStarted = 42;

std::mutex g_mutex;
ShellExecuteHandler g_handler;

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsUrl(const std::string& file) {
  return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
}

bool Exists(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return Exists(path, &st) && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string list(path);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    // An empty entry stands for the current folder.
    std::string candidate = end > start ? JoinPath(list.substr(start, end - start), name) : name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

INT_PTR SpawnErrorToShellError(int error) {
  switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR: return SE_ERR_PNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case EAGAIN: return SE_ERR_OOM;
    case ENOEXEC: return SE_ERR_BAD_FORMAT;
    default: return SE_ERR_NOASSOC;
  }
}

// Starts `program` (searched on PATH when `search` is set) with `args`
// (argv[0] included) and lets a detached thread collect its exit status.
// Returns 0 or the errno of the failure.
int Spawn(const std::string& program, bool search, const std::vector<std::string>& args,
          const std::string& directory) {
  pid_t pid = -1;
  const int error = qm::platform::SpawnProcess(program, search, args, directory, &pid);
  if (error != 0) return error;
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until this process ends;
    // the start itself succeeded.
  }
  return 0;
}

INT_PTR OpenWithDesktop(const std::string& target, const std::string& directory) {
  const int error = Spawn("xdg-open", true, {"xdg-open", target}, directory);
  if (error == 0) return kStarted;
  // Without xdg-open nothing is associated with any document.
  return error == ENOENT ? SE_ERR_NOASSOC : SpawnErrorToShellError(error);
}

INT_PTR DefaultHandler(const ShellExecuteRequest& request) {
  if (!request.operation.empty() && !EqualsIgnoringCase(request.operation, "open")) return SE_ERR_NOASSOC;
  if (request.file.empty()) return SE_ERR_FNF;
  if (!request.directory.empty()) {
    struct stat st {};
    if (!Exists(request.directory, &st) || !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
  }
  if (IsUrl(request.file)) return OpenWithDesktop(request.file, request.directory);

  std::string target;
  struct stat st {};
  if (request.file.front() == '/') {
    target = request.file;
  } else {
    const std::string local = JoinPath(request.directory, request.file);
    if (Exists(local, &st)) {
      target = local;
    } else if (request.file.find('/') == std::string::npos) {
      if (auto found = FindOnPath(request.file)) target = *found;
    }
    if (target.empty()) return SE_ERR_FNF;
  }
  if (!Exists(target, &st)) return errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF;
  // The child works in the requested folder, where a path relative to this
  // process's folder would name something else.
  if (target.front() != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return SE_ERR_PNF;
    target = JoinPath(cwd, target);
  }

  if (IsExecutableFile(target)) {
    std::vector<std::string> args{target};
    for (std::string& arg : qm::platform::SplitCommandLine(request.parameters))
      args.push_back(std::move(arg));
    const int error = Spawn(target, false, args, request.directory);
    return error == 0 ? kStarted : SpawnErrorToShellError(error);
  }
  return OpenWithDesktop(target, request.directory);
}

std::string Text(LPCSTR text) { return text ? std::string(text) : std::string(); }

}  // namespace

HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCommand) {
  ShellExecuteRequest request;
  request.owner = owner;
  request.operation = Text(operation);
  request.file = Text(file);
  request.parameters = Text(parameters);
  request.directory = Text(directory);
  request.show_command = showCommand;

  ShellExecuteHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  const INT_PTR result = handler ? handler(request) : DefaultHandler(request);
  if (result <= 32)
    SetLastError(result == SE_ERR_NOASSOC ? ERROR_NOT_SUPPORTED
                 : result == SE_ERR_OOM   ? ERROR_NOT_ENOUGH_MEMORY
                                          : static_cast<DWORD>(result));
  return reinterpret_cast<HINSTANCE>(result);
}

namespace qm::platform {

ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return std::exchange(g_handler, std::move(handler));
}

std::vector<std::string> SplitCommandLine(const std::string& parameters) {
  std::vector<std::string> args;
  const size_t n = parameters.size();
  size_t i = 0;
  while (true) {
    while (i < n && (parameters[i] == ' ' || parameters[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = parameters[i];
      if (c == '\\') {
        size_t backslashes = 0;
        while (i < n && parameters[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && parameters[i] == '"') {
          // 2n backslashes before a quote: n backslashes, the quote delimits;
          // 2n+1: n backslashes and a literal quote.
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(backslashes, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && parameters[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if ((c == ' ' || c == '\t') && !quoted) {
        break;
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace qm::platform
