#pragma once

// Opening documents, web pages and programs "through the shell".
//
// The work is done by a handler that can be replaced (tests record the
// requests). The default handler never runs a command interpreter:
// - a URL (text with "://", or "mailto:") is handed to `xdg-open`;
// - a file name without "/" that is not found in `directory` (or the current
//   folder) is looked up on PATH as a program;
// - an executable regular file is started itself with `parameters` split into
//   arguments by the Windows command-line rules (blanks separate, double
//   quotes group, backslashes escape a quote);
// - any other existing file or folder is handed to `xdg-open`.
// The child is started with posix_spawn in its own process group, standard
// input from /dev/null and no descriptor above 2 inherited; it is not waited
// for (a background thread collects its exit status). The show command is
// accepted and ignored.

#include <functional>
#include <string>
#include <vector>

#include "win32/types.h"

constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;
constexpr INT SW_NORMAL = SW_SHOWNORMAL;
constexpr INT SW_SHOW = 5;

// Failure values of ShellExecuteA (success is any value above 32).
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_BAD_FORMAT = 11;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Returns a value above 32 when the document or program was started,
// otherwise one of the SE_ERR_* values (as an HINSTANCE, as on Windows).
// A null operation or "open" is the default action; other verbs give
// SE_ERR_NOASSOC.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCommand);

namespace qm::platform {

struct ShellExecuteRequest {
  HWND owner = nullptr;
  std::string operation;  // empty when the caller passed none
  std::string file;
  std::string parameters;
  std::string directory;
  INT show_command = SW_SHOWNORMAL;
};

// Returns what ShellExecuteA returns, as a number: above 32 for success.
using ShellExecuteHandler = std::function<INT_PTR(const ShellExecuteRequest&)>;

// Installs `handler` for the whole process and returns the one it replaces;
// an empty handler restores the default.
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler);

// Splits a parameter text into arguments by the Windows command-line rules.
std::vector<std::string> SplitCommandLine(const std::string& parameters);

}  // namespace qm::platform
