#pragma once

// Where the objects consult the scripted faults (faults.h).

#include <string_view>

#include "com/hresult.h"

namespace qm::mailclient {

// S_OK, or the failure scripted for "<object>.<member>" (used up by one).
HRESULT TakeFault(std::string_view object, std::string_view member);
// True when the next Save of this item object should leave its EntryID empty.
bool TakeEmptyEntryId(std::string_view object);

}  // namespace qm::mailclient
