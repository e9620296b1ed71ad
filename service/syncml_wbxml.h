#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "syncml_element.h"

namespace qm::service {

// WBXML public ids of the SyncML and device-information documents.
inline constexpr uint32_t kPublicIdSyncml10 = 0xFD1;
inline constexpr uint32_t kPublicIdDevinf10 = 0xFD2;
inline constexpr uint32_t kPublicIdSyncml11 = 0xFD3;
inline constexpr uint32_t kPublicIdDevinf11 = 0xFD4;
inline constexpr uint32_t kPublicIdSyncml12 = 0x1201;
inline constexpr uint32_t kPublicIdDevinf12 = 0x1202;

// Turns a WBXML document into a tree. In a SyncML document code page 0 is
// SyncML, 1 MetInf and 2 DevInf; in a device-information document (public
// id of DevInf) page 0 is DevInf.
// Decoding stops with `too_large` set when the tree would pass the limits
// (by default those for_input gives for the bytes).
bool wbxml_decode(std::string_view bytes, Element& root, std::string& error);
bool wbxml_decode(std::string_view bytes, Element& root, std::string& error, const DecodeLimits& limits,
                  bool& too_large);
// Writes a tree as a WBXML document (version 1.2, UTF-8, no string table).
std::string wbxml_encode(const Element& root, uint32_t public_id);
// Bytes of an element inside a SyncML document starting in code page 0.
size_t wbxml_element_size(const Element& element);

}  // namespace qm::service
