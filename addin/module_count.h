#pragma once

// The add-in module's live objects and server locks (DllCanUnloadNow).

#include "com/class_factory_impl.h"

qm::com::ModuleCount& addin_module_count();
