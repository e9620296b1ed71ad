#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "syncml_element.h"

namespace qm::service {

// The two encodings of SyncML on the wire.
enum class WireFormat { kWbxml, kXml };

std::string_view message_content_type(WireFormat format);
std::string_view devinf_content_type(WireFormat format);
// Format named by a Content-Type value (parameters ignored), if it is SyncML.
std::optional<WireFormat> wire_format_of(std::string_view content_type);

// Whole SyncML messages. The document's version (VerDTD of its header)
// selects the WBXML public id and the XML namespace.
bool decode_message(std::string_view bytes, WireFormat format, Element& root, std::string& error);
// With explicit limits; `too_large` tells a document refused for its size.
bool decode_message(std::string_view bytes, WireFormat format, Element& root, std::string& error,
                    const DecodeLimits& limits, bool& too_large);
std::string encode_message(const Element& root, WireFormat format);
// Bytes an element takes inside a message (the WBXML form may differ by the
// code-page switches around it, a few bytes at most).
size_t encoded_size(const Element& element, WireFormat format);

// Device-information documents: standalone in WBXML (carried as opaque data),
// inline elements in XML. decode_devinf accepts either form.
std::string encode_devinf(const Element& devinf, WireFormat format = WireFormat::kWbxml);
bool decode_devinf(std::string_view bytes, Element& devinf, std::string& error);

}  // namespace qm::service
