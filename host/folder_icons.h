#pragma once

// The folder pictures of the main window, painted in code.

#include <QIcon>
#include <QString>

#include "profile_browser.h"

namespace qm::host {

QIcon FolderIcon(FolderKind folder);
QString FolderName(FolderKind folder);

}  // namespace qm::host
