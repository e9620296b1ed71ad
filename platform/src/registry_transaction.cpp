// Grouping registry calls into one transaction, and the process's choice of
// registry file.

#include <mutex>

#include "registry_store.h"
#include "win32/registry.h"

namespace qm::platform {

using registry::Store;

// The lock is taken here and released in Commit or the destructor: the
// whole transaction keeps the registry to this thread. An outer transaction
// is a real one; one made inside it is a savepoint of it.
RegistryTransaction::RegistryTransaction()
    : status_(ERROR_SUCCESS), outer_(false), done_(false) {
  Store& store = Store::Instance();
  store.mutex().lock();
  outer_ = store.outerDepth == 0;
  ++store.outerDepth;
  if (outer_) {
    status_ = store.EnsureOpen();
    if (status_ == ERROR_SUCCESS) status_ = store.Begin(true);
    if (status_ != ERROR_SUCCESS) store.Rollback();
    store.outerStatus = status_;
  } else {
    status_ = store.outerStatus;
    if (status_ == ERROR_SUCCESS) status_ = store.Savepoint();
  }
}

LONG RegistryTransaction::Commit() {
  if (done_) return ERROR_INVALID_PARAMETER;
  done_ = true;
  Store& store = Store::Instance();
  LONG result = status_ != ERROR_SUCCESS ? status_ : store.outerStatus;
  if (outer_) {
    if (result == ERROR_SUCCESS) result = store.Commit();
    else store.Rollback();
    store.outerStatus = ERROR_SUCCESS;
  } else if (status_ == ERROR_SUCCESS) {
    if (result == ERROR_SUCCESS) result = store.ReleaseSavepoint();
    else store.RollbackSavepoint();
  }
  --store.outerDepth;
  store.mutex().unlock();
  return result;
}

RegistryTransaction::~RegistryTransaction() {
  if (done_) return;
  Store& store = Store::Instance();
  if (outer_) {
    store.Rollback();
    store.outerStatus = ERROR_SUCCESS;
  } else if (status_ == ERROR_SUCCESS) {
    store.RollbackSavepoint();
  }
  --store.outerDepth;
  store.mutex().unlock();
}

std::string RegistryPath() {
  Store& store = Store::Instance();
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  std::string open = store.OpenPath();
  return open.empty() ? registry::DefaultRegistryPath() : open;
}

void CloseRegistry() {
  Store& store = Store::Instance();
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  store.Close();
  store.NextGeneration();
}

}  // namespace qm::platform
