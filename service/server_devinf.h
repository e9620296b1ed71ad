#pragma once

#include "syncml_element.h"

namespace qm::service {

// The service's own device information: a SyncML server with the databases
// "cont" (vCard 2.1), "cal" and "task" (vCalendar 1.0), every sync type,
// large objects and NumberOfChanges.
Element server_devinf();

}  // namespace qm::service
