#pragma once

#include <QString>

namespace qm::ui {

// The terms of use of the synchronisation service, shown on the wizard's
// second page before an account is opened.
QString terms_of_use();

}  // namespace qm::ui
