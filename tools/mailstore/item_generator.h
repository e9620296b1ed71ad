#pragma once

// Made-up items for tests and benchmarks at scale, as the service sends
// them: Chinese and Latin names, several telephone types, addresses, notes
// with line breaks, all-day and timed events with reminders, tasks with due
// dates. The same index always gives the same item.

#include <string>

#include "pc_sync_item.h"

namespace qm::mailstore {

std::string generated_item(item_kind kind, int index);

}  // namespace qm::mailstore
