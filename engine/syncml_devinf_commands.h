#pragma once

// The commands that carry device information: the Put of the client's own,
// the Get of the server's, and the Results answering a server's Get. Like
// the other element writers they append complete elements to the builder's
// output, take one CmdID each, and on failure leave the output and the
// counters as they were. Results: 0, 6 (the buffer cannot grow).

#include <cstdint>
#include <string_view>

#include "syncml_builder.h"

// The address and the MetInf Type of device information.
inline constexpr char WSYNC_DEVINF_URI[] = "./devinf11";
inline constexpr char WSYNC_DEVINF_TYPE[] = "application/vnd.syncml-devinf+wbxml";

// Put, CmdID, Meta Type, Item with Source "./devinf11" and Data = the
// document for `type_bits` (the OR of the run's type bits). Writes nothing
// and returns 0 when the bits select no store (none of 1, 2, 4, 64).
int wsync_write_devinf_put(wsync_builder& builder, std::uint32_t type_bits);

// Get, CmdID, Meta Type, Item with Target "./devinf11".
int wsync_write_devinf_get(wsync_builder& builder);

// Results answering the server's Get: CmdID, MsgRef = the server's MsgID,
// CmdRef = `get_cmd_id` when the Get had one, Meta Type, TargetRef =
// `get_target` (the Get's Target LocURI) when given, Item with Source
// "./devinf11" and Data = the document for contacts, events and messages
// (type bits 7), whatever stores the run has. An empty view (with or
// without data) is a text the Get did not have.
int wsync_write_devinf_results(wsync_builder& builder, std::string_view get_cmd_id,
                               std::string_view get_target);
