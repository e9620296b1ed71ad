#pragma once

// The character conversions of item texts. Mail-client texts are UTF-16;
// inside the data side they are multi-byte text in the ANSI code page; on
// the wire they are UTF-8. Non-ASCII ANSI text is read as code page 936
// (GBK) when it goes to the wire, and wire text comes back as code page 936.

#include <string>
#include <string_view>

namespace qm::pcsync {

// UTF-16 to the ANSI code page; characters it cannot hold become "?".
std::string ansi_from_wide(std::u16string_view wide);

// The ANSI code page to UTF-16.
std::u16string wide_from_ansi(std::string_view ansi);

// ANSI text as it goes on the wire: pure ASCII unchanged, anything else
// taken as code page 936 and converted to UTF-8.
std::string wire_from_ansi(std::string_view ansi);

// UTF-8 from the wire into code page 936; malformed sequences and
// characters the code page cannot hold become "?".
std::string gbk_from_wire(std::string_view utf8);

}  // namespace qm::pcsync
