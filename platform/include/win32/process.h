#pragma once

// Ending the process, and the list of running processes.

#include <functional>

#include "win32/types.h"

// Ends the process with `exitCode` through the installed handler. The
// default handler is the normal run-time exit, std::exit: exit handlers
// (atexit, static destructors) run and standard streams are flushed, then
// the process ends. A handler a test installs may return; ExitProcess then
// returns to its caller, so callers place nothing after it that must not run.
void ExitProcess(UINT exitCode);

namespace qm::platform {
using ExitProcessHandler = std::function<void(UINT exitCode)>;
// Installs `handler` for the whole process and returns the one it replaces;
// an empty handler restores the default.
ExitProcessHandler SetExitProcessHandler(ExitProcessHandler handler);
}  // namespace qm::platform

// Process snapshots, read from /proc when the snapshot is taken.
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32 {
  DWORD dwSize;    // set by the caller to sizeof(PROCESSENTRY32)
  DWORD cntUsage;  // 0
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;  // 0
  DWORD th32ModuleID;           // 0
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;  // 8, the normal priority class
  DWORD dwFlags;        // 0
  // The program's file name: the last component of /proc/<pid>/exe when it
  // can be read, else the kernel's command name (/proc/<pid>/comm, at most
  // 15 bytes). Cut to MAX_PATH - 1 bytes, always terminated.
  CHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;

// Takes a snapshot of every process visible in /proc. Only
// TH32CS_SNAPPROCESS is supported (other flags give ERROR_INVALID_PARAMETER);
// processID is ignored. Returns INVALID_HANDLE_VALUE on failure. Close the
// snapshot with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processID);
// Fill `entry` with the first / next process of the snapshot. FALSE with
// ERROR_NO_MORE_FILES after the last, ERROR_BAD_LENGTH when entry->dwSize is
// too small, ERROR_INVALID_HANDLE for a handle that is not a snapshot.
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);

namespace qm::platform {
// Releases a snapshot handle. CloseHandle calls it for handles of this kind;
// returns false (and releases nothing) when `handle` is not a snapshot.
bool CloseProcessSnapshot(HANDLE handle);
}  // namespace qm::platform

// Running a program and waiting for it.
#include <chrono>
#include <string>
#include <vector>

namespace qm::platform {

struct ProcessRun {
  bool started = false;    // the program could be started
  bool finished = false;   // it ended within the bound
  bool timed_out = false;  // it was still running at the bound and was killed
  int exit_code = -1;      // its exit status (128 + signal when a signal ended it)
  int error = 0;           // errno of a failed start or wait
};

// Starts the program at the absolute path `program` with `arguments`
// through posix_spawn (never a shell), in its own process group, and waits
// for it at most `bound`. A program still running then is killed with its
// process group. A relative path is refused (ENOENT) and nothing starts.
ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds bound);

}  // namespace qm::platform
