#include "current_settings.h"

namespace qm::ui {

namespace {
account_settings* g_current = nullptr;  // used on the user-interface thread only
}

account_settings* current_settings() { return g_current; }
void set_current_settings(account_settings* record) { g_current = record; }

}  // namespace qm::ui
