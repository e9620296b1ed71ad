#include "pc_sync_task.h"

#include "item_load_store.h"

namespace {
constexpr pc_sync_kind kTasks = {item_kind::task, olFolderTasks, olTaskItem,
                                 0xF1400000, 0xF1410000, 0xF3420000, 0xF3440000, 0xF3450000, 0xF3460000};
}

pc_sync_task::pc_sync_task(IUnknown* application) : pc_sync_typed_store(application, kTasks) {}

bool pc_sync_task::load_current() { return load_task(item_, current_); }

bool pc_sync_task::store_current(bool) { return store_task(item_, current_); }

std::uint32_t pc_sync_task::stamp_current() { return modification_stamp(current_->GetLastModificationTime()); }

// The collection's column set is reset after a task is deleted; the data is
// unchanged.
void pc_sync_task::after_delete(_Items* items) { items->raw_ResetColumns(); }
