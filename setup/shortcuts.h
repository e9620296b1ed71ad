#pragma once

namespace qm::setup {

// Writes the two internet shortcuts (the home page as "Qumo.url" and the
// mobile portal) into the Favorites folder when it exists. Failures are
// ignored: the shortcuts are a courtesy.
void write_startup_shortcuts();

}  // namespace qm::setup
