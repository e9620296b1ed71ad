#pragma once

namespace qm::ui {

// Draws the platform's message boxes as Qt dialogs, unless the host has
// put its own handler in place. The library calls it when it made the
// application itself (a host without Qt has no way to show a box).
void install_message_box_dialog();

}  // namespace qm::ui
