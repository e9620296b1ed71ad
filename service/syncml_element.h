#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syncml_tags.h"

namespace qm::service {

// One element of a SyncML document as the service holds it: a tag, its
// character or opaque content, and its child elements. The service builds and
// reads whole messages as such trees; the wire codecs turn them into bytes.
struct Element {
  Tag tag;
  std::string text;
  // The content travels as opaque bytes (WBXML OPAQUE) rather than a string.
  bool opaque = false;
  std::vector<Element> children;

  Element() = default;
  explicit Element(Tag t) : tag(t) {}
  Element(Tag t, std::string content) : tag(t), text(std::move(content)) {}

  // Appends a child and returns it. The reference is valid until the next
  // child is appended to this element.
  Element& add(Tag t) { return children.emplace_back(t); }
  Element& add(Tag t, std::string content) { return children.emplace_back(t, std::move(content)); }
  Element& add(Element child) { return children.emplace_back(std::move(child)); }
  Element& add_opaque(Tag t, std::string bytes) {
    Element& e = children.emplace_back(t, std::move(bytes));
    e.opaque = true;
    return e;
  }

  // First direct child with the tag, or null.
  const Element* find(Tag t) const;
  Element* find(Tag t);
  // Follows a path of first children; null when a step is missing.
  const Element* find(std::initializer_list<Tag> path) const;
  // Content of the element at the path, "" when it is missing.
  std::string_view text_at(std::initializer_list<Tag> path) const;
  bool has(Tag t) const { return find(t) != nullptr; }
};

// Bounds on what decoding one document may build: a string-table reference
// of WBXML can repeat a long string many times, and every element costs
// memory of its own, so neither the input's size nor its depth bounds the
// tree by itself.
struct DecodeLimits {
  size_t max_text = 0;      // characters of one element's content
  size_t max_total = 0;     // characters of all contents together
  size_t max_elements = 0;  // elements of the document

  // Limits in proportion to a document of `input_size` bytes.
  static DecodeLimits for_input(size_t input_size);
};

// Reads a decimal number made of digits only, with no more than nine digits;
// anything else is no number.
std::optional<uint32_t> parse_decimal(std::string_view text);

// Builders for the small structures every command repeats.
Element loc_element(Tag target_or_source, std::string_view loc_uri);
Element meta_element(std::initializer_list<std::pair<Tag, std::string_view>> entries);

}  // namespace qm::service
