#pragma once

// The challenge reader: the Chal of a received Status, as the credentials
// module takes it.

#include "syncml_records.h"
#include "wsync_auth.h"

// The MetInf Type (scheme), Format and NextNonce of the Status's Chal, as
// texts of `message`; an element that was not there, and every element when
// the Status has no Chal, is a null pointer. The texts stay valid as long as
// the record's texts do (during the status handler's call).
wsync_challenge wsync_read_challenge(const wsync_received& message,
                                     const wsync_status_record& status);
