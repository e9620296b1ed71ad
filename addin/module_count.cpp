/*
 * One counter for the module, made on first use and kept.
 */
#include "module_count.h"

qm::com::ModuleCount& addin_module_count() {
  static qm::com::ModuleCount count;
  return count;
}
