#pragma once

// Texts between the mail client's objects (UTF-16 BSTRs) and the item
// record (the ANSI code page).

#include <string>
#include <string_view>

#include "com/com_ptr.h"
#include "item_text.h"

namespace qm::pcsync {

inline std::string ansi_text(const CComBSTR& text) { return ansi_from_wide(text.view()); }

inline CComBSTR model_text(std::string_view ansi) { return CComBSTR(wide_from_ansi(ansi)); }

}  // namespace qm::pcsync
