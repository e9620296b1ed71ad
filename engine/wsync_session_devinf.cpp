#include "wsync_session_devinf.h"

// The device-information writers are not part of this build yet: these
// write nothing until they are.
int wsync_session_devinf_put(wsync_builder&, std::uint32_t) { return 0; }
int wsync_session_devinf_get(wsync_builder&) { return 0; }
int wsync_session_devinf_results(wsync_builder&, std::string_view, std::string_view) { return 0; }
