#pragma once

// The host's message boxes: the platform's MessageBoxA/W drawn as Qt
// dialogs, and a short way for the host's own windows to ask through them
// (so a test's recorder answers every box the host puts up).

#include <QString>
#include <memory>

class QMessageBox;

#include "win32/message_box.h"

namespace qm::host {

// Installs the Qt box as the process's message-box handler.
void InstallQtMessageBoxes();
int ShowQtMessageBox(const qm::platform::MessageBoxRequest& request);
// The dialog ShowQtMessageBox runs, built but not shown.
std::unique_ptr<QMessageBox> BuildQtMessageBox(const qm::platform::MessageBoxRequest& request);

int Ask(const QString& text, const QString& caption, UINT type);

}  // namespace qm::host
