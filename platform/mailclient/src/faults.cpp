/*
 * Keeps one process-wide table of scripted failures. The table is filled from QM_MAILSTORE_FAULTS
 * on first use and can then be changed by ScriptFault, ScriptEmptyEntryId and ClearFaults. Object
 * methods call TakeFault with the key "<object>.<member>", or TakeEmptyEntryId with the object
 * name. Each hit counts the entry down and erases it when the count reaches zero. The atomic flag
 * says whether either map has entries, so it must be refreshed under the mutex after every change.
 */
#include "mailclient/faults.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "fault_points.h"
#include "profile_store.h"

namespace qm::mailclient {
namespace {

// times is the number of calls left to fail; hr defaults to E_ACCESSDENIED when the entry gives no
// "@hex".
struct Fault {
  int times = 0;
  HRESULT hr = E_ACCESSDENIED;
};

struct Faults {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a std::string.
  std::map<std::string, Fault, std::less<>> calls;
  std::map<std::string, int, std::less<>> emptyIds;
  std::atomic<bool> any{false};
};

Faults& State() {
  // Allocated once and never deleted, so the table outlives static destructors.
  static Faults* faults = new Faults();
  return *faults;
}

void Refresh(Faults& f) { f.any = !f.calls.empty() || !f.emptyIds.empty(); }

// "call=times[@hex]" or "call=noid:times", separated by ";".
void ReadEnvironment(Faults& f) {
  const char* text = std::getenv("QM_MAILSTORE_FAULTS");
  if (!text) return;
  std::string_view rest(text);
  while (!rest.empty()) {
    // An entry without ';' runs to the end; find's npos is clamped to the size.
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view entry = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t equals = entry.find('=');
    // Entries without '=' are skipped.
    if (equals == std::string_view::npos) continue;
    const std::string call(entry.substr(0, equals));
    std::string value(entry.substr(equals + 1));
    // Example: "ContactItem.EntryID=noid:1" stores emptyIds["ContactItem"] = 1, keyed by the text
    // before the first dot.
    if (value.rfind("noid:", 0) == 0) {
      const std::string object = call.substr(0, call.find('.'));
      f.emptyIds[object] = std::atoi(value.c_str() + 5);
      continue;
    }
    Fault fault;
    // atoi reads only the leading digits, so "2@80004005" gives 2 calls failing with 0x80004005;
    // text with no digits gives 0.
    fault.times = std::atoi(value.c_str());
    if (const size_t at = value.find('@'); at != std::string::npos)
      fault.hr = static_cast<HRESULT>(std::strtoul(value.c_str() + at + 1, nullptr, 16));
    f.calls[call] = fault;
  }
  Refresh(f);
}

// Every property read asks for its fault: after the first call this is one
// check of an initialised static, not a call_once.
Faults& Loaded() {
  // The static's initialiser runs once, so the environment is read once per process.
  static Faults& loaded = [] () -> Faults& {
    Faults& f = State();
    std::lock_guard lock(f.mutex);
    ReadEnvironment(f);
    return f;
  }();
  return loaded;
}

}  // namespace

void ScriptFault(std::string_view call, int times, HRESULT hr) {
  Faults& f = Loaded();
  std::lock_guard lock(f.mutex);
  // A count of zero removes the entry; any other count replaces it.
  if (times == 0)
    f.calls.erase(std::string(call));
  else
    f.calls[std::string(call)] = Fault{times, hr};
  Refresh(f);
}

void ScriptEmptyEntryId(std::string_view itemObject, int times) {
  Faults& f = Loaded();
  std::lock_guard lock(f.mutex);
  if (times == 0)
    f.emptyIds.erase(std::string(itemObject));
  else
    f.emptyIds[std::string(itemObject)] = times;
  Refresh(f);
}

void ClearFaults() {
  Faults& f = Loaded();
  {
    std::lock_guard lock(f.mutex);
    f.calls.clear();
    f.emptyIds.clear();
    Refresh(f);
  }
  // Done after the lock is released; the store takes its own mutex.
  ProfileStore::Instance().SetSaveHook(nullptr);
}

int FaultsLeft(std::string_view call) {
  Faults& f = Loaded();
  std::lock_guard lock(f.mutex);
  auto found = f.calls.find(call);
  return found == f.calls.end() ? 0 : found->second.times;
}

void SetSaveHook(std::function<void()> hook) { ProfileStore::Instance().SetSaveHook(std::move(hook)); }

HRESULT TakeFault(std::string_view object, std::string_view member) {
  Faults& f = Loaded();
  // Fast path when nothing is scripted: no key is built and no lock is taken.
  if (!f.any.load(std::memory_order_relaxed)) return S_OK;
  std::string call;
  call.reserve(object.size() + 1 + member.size());
  call.append(object).append(".").append(member);
  std::lock_guard lock(f.mutex);
  auto found = f.calls.find(call);
  if (found == f.calls.end()) return S_OK;
  const HRESULT hr = found->second.hr;
  // With times 2, two calls return hr and the second one erases the entry; a count of zero or
  // below is never counted down, so that entry fails every call until it is cleared.
  if (found->second.times > 0 && --found->second.times == 0) f.calls.erase(found);
  Refresh(f);
  return hr;
}

bool TakeEmptyEntryId(std::string_view object) {
  Faults& f = Loaded();
  if (!f.any.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(f.mutex);
  auto found = f.emptyIds.find(object);
  if (found == f.emptyIds.end()) return false;
  // Counts down in the same way as TakeFault.
  if (found->second > 0 && --found->second == 0) f.emptyIds.erase(found);
  Refresh(f);
  return true;
}

}  // namespace qm::mailclient
