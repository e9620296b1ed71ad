#pragma once

// The client's device information: a DevInf 1.1 document in WBXML that
// describes this device and the data stores selected by a set of type bits.
// Only the bits 1 (contacts), 2 and 64 (calendar and tasks, described
// together as "events") and 4 (messages) select anything; every other bit is
// ignored.

#include <cstdint>
#include <string_view>

#include "syncml_builder.h"
#include "wsync_buffer.h"

// The type bits that select a data store of the document.
constexpr std::uint32_t WSYNC_DEVINF_STORE_BITS = 1u | 2u | 4u | 64u;
// The stores a Results answering the server's Get describes: contacts,
// events and messages, whatever stores the run has.
constexpr std::uint32_t WSYNC_DEVINF_RESULTS_TYPE_BITS = 7;

// The document is built in a buffer of its own of this capacity, which grows
// when the document needs more.
constexpr std::uint32_t WSYNC_DEVINF_DOCUMENT_CAPACITY = 2048;
// Bytes the message must hold beyond the document to carry it as the opaque
// content of a Data element.
constexpr std::uint32_t WSYNC_DEVINF_DATA_OVERHEAD = 7;

// Writes the whole document for `type_bits` and `device_id` into `document`,
// which is created afresh (any content is dropped). 0, or 6 when memory ran
// out (the buffer is then released).
int wsync_build_devinf(wsync_buffer& document, std::uint32_t type_bits, std::string_view device_id);

// Writes a Data element whose opaque content is the document for
// `type_bits` and the builder's device id, at the end of the builder's
// output. Before copying, the output is grown (in steps of
// WSYNC_RESERVE_DEVINF) until WSYNC_RESERVE_DEVINF bytes, and the document
// and WSYNC_DEVINF_DATA_OVERHEAD more bytes, are free.
// 0, or 6 with the output left as it was.
int wsync_write_devinf(wsync_builder& builder, std::uint32_t type_bits);
