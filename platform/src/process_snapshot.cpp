#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "win32/process.h"

namespace {

struct Snapshot {
  std::vector<PROCESSENTRY32> entries;
  size_t next = 0;
};

std::mutex g_mutex;
std::unordered_set<Snapshot*> g_snapshots;

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

void CopyName(const std::string& name, CHAR (&out)[MAX_PATH]) {
  const size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// The file name of the program a process runs, from its /proc/<pid>/exe
// link; empty when the link cannot be read (other users' processes, kernel
// threads).
std::string ExeFileName(const std::string& proc) {
  char target[4096];
  const ssize_t n = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string path(target, static_cast<size_t>(n));
  static const std::string kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.resize(path.size() - kDeleted.size());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads /proc/<pid>/stat: "pid (comm) state ppid ... num_threads ...". The
// command name may itself hold blanks and parentheses, so it ends at the
// last ")".
bool ReadProcess(DWORD pid, PROCESSENTRY32& entry) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(proc + "/stat");
  if (!stat_file) return false;
  const std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string comm = stat.substr(open + 1, close - open - 1);

  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  // values[0] is field 3 (state); field 4 is the parent, field 20 the thread count.
  if (values.size() < 18) return false;

  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof(PROCESSENTRY32);
  entry.th32ProcessID = pid;
  entry.th32ParentProcessID = static_cast<DWORD>(std::strtoul(values[1].c_str(), nullptr, 10));
  entry.cntThreads = static_cast<DWORD>(std::strtoul(values[17].c_str(), nullptr, 10));
  entry.pcPriClassBase = 8;
  std::string name = ExeFileName(proc);
  CopyName(name.empty() ? comm : name, entry.szExeFile);
  return true;
}

Snapshot* Find(HANDLE handle) {
  auto* snapshot = static_cast<Snapshot*>(handle);
  return g_snapshots.count(snapshot) ? snapshot : nullptr;
}

BOOL Fill(HANDLE handle, LPPROCESSENTRY32 entry, bool first) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Snapshot* snapshot = Find(handle);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const DWORD size = entry->dwSize;
  *entry = snapshot->entries[snapshot->next++];
  entry->dwSize = size;
  return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD /*processID*/) {
  if (flags != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  try {
    auto snapshot = std::make_unique<Snapshot>();
    while (const dirent* item = ::readdir(dir.get())) {
      if (!AllDigits(item->d_name)) continue;
      const unsigned long pid = std::strtoul(item->d_name, nullptr, 10);
      PROCESSENTRY32 entry;
      // A process that ended since the folder was listed is left out.
      if (pid <= 0xFFFFFFFFul && ReadProcess(static_cast<DWORD>(pid), entry))
        snapshot->entries.push_back(entry);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_snapshots.insert(snapshot.get());
    return snapshot.release();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Fill(snapshot, entry, true); }

BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Fill(snapshot, entry, false); }

namespace qm::platform {
bool CloseProcessSnapshot(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Snapshot* snapshot = Find(handle);
  if (!snapshot) return false;
  g_snapshots.erase(snapshot);
  delete snapshot;
  return true;
}
}  // namespace qm::platform
