#pragma once

// Where the session writes device information: the Put of the client's own
// and the Get of the server's in a first package, and the Results answering
// a server's Get. Results as the element writers': 0, 6 or 9.

#include <cstdint>
#include <string_view>

#include "syncml_builder.h"

int wsync_session_devinf_put(wsync_builder& builder, std::uint32_t type_bits);
int wsync_session_devinf_get(wsync_builder& builder);
int wsync_session_devinf_results(wsync_builder& builder, std::string_view get_cmd_id,
                                 std::string_view get_target);
