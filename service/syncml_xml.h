#pragma once

#include <string>
#include <string_view>

#include "syncml_element.h"

namespace qm::service {

// The XML form of SyncML ("application/vnd.syncml+xml"). The reader takes
// what SyncML peers write: an optional declaration and document type,
// comments, CDATA sections, character references and the five predefined
// entities; the vocabulary of an element follows its xmlns (SyncML, MetInf or
// DevInf). It never expands other entities and never fetches anything.
bool xml_decode(std::string_view text, Element& root, std::string& error);
bool xml_decode(std::string_view text, Element& root, std::string& error, const DecodeLimits& limits,
                bool& too_large);

// Writes a document: the declaration, then the root with the namespace of its
// vocabulary; an element of another vocabulary than its parent names its own.
std::string xml_encode(const Element& root, std::string_view syncml_namespace);

// Bytes the element takes inside a SyncML document.
size_t xml_element_size(const Element& element);

}  // namespace qm::service
