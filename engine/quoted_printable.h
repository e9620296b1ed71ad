#pragma once

// Quoted-printable decoding, for challenge nonces and encrypted items.
//
// "=" followed by CR, LF or CR LF is a soft line break: it is dropped with
// one blank (tab to CR, or space) that follows it. "=" followed by two hex
// digits of either case is the byte they name. Everything else, a "=" at the
// very end or before anything that is not a hex pair included, is copied as
// it is.
//
// Works like snprintf: returns the full decoded length, writes at most
// capacity - 1 bytes followed by a zero byte, and accepts a null buffer with
// capacity 0 to ask for the length.

#include <cstddef>
#include <cstdint>

size_t ws_qp_decode(const char* text, size_t length, uint8_t* out, size_t capacity);
