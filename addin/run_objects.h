#pragma once

// The add-in's run objects: each made on first use (the background run at
// connection) on the mail client's application object and kept.

#include "addin_state.h"

// Null only when the object cannot be allocated.
pc_sync_background* background_run();
pc_sync_general* general_run();
pc_sync_backup* backup_run();
pc_sync_comeback* restore_run();
