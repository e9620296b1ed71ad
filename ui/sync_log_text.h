#pragma once

// The text of one sync-log record as the viewer shows and exports it: the
// language table's record layout (text 143) filled with the record's
// numbers, in code page 936 with "\r\n" line ends.

#include <string>

#include "sync_log_record.h"

namespace qm::ui {

// `log_number` is 1 for the newest record. Empty when the layout text is
// missing or does not take exactly the record's fields.
std::string render_log_record(const log_record& record, int log_number);

// The name of a sync type: texts 136 to 141 for 200 to 205, otherwise
// text 142 followed by ":[type]".
std::string sync_type_name(std::int32_t sync_type);

}  // namespace qm::ui
