#pragma once

// The product's stores: contacts, calendar and tasks of the mail client's
// default folders.

#include "pc_sync_stores.h"

// The factory of the mail client's stores; `application` is its
// application object (an IUnknown).
pc_sync_store_factory& pc_sync_mail_stores();
