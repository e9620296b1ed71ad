/*
 * Gives the SyncML element tree its lookups, sizes decoding budgets from the input length, parses
 * header numbers and builds the LocURI and Meta children that commands repeat. Lookups return
 * pointers into a parent's children vector, so they stay valid only until that vector grows.
 */
#include "syncml_element.h"

namespace qm::service {

const Element* Element::find(Tag t) const {
  for (const Element& child : children) {
    if (child.tag == t) return &child;
  }
  return nullptr;
}

Element* Element::find(Tag t) {
  for (Element& child : children) {
    if (child.tag == t) return &child;
  }
  return nullptr;
}

// An empty path returns this element itself. Each step takes the first child with the tag, so a
// later sibling with the same tag is never reached.
const Element* Element::find(std::initializer_list<Tag> path) const {
  const Element* at = this;
  for (Tag t : path) {
    at = at->find(t);
    if (!at) return nullptr;
  }
  return at;
}

std::string_view Element::text_at(std::initializer_list<Tag> path) const {
  const Element* e = find(path);
  return e ? std::string_view(e->text) : std::string_view();
}

DecodeLimits DecodeLimits::for_input(size_t input_size) {
  DecodeLimits limits;
  // For a 1000-byte input: max_total = 4000 + 65536 = 69536 characters, one text may use all of
  // it, and max_elements = 2024.
  limits.max_total = 4 * input_size + 64 * 1024;
  limits.max_text = limits.max_total;
  limits.max_elements = input_size + 1024;
  return limits;
}

std::optional<uint32_t> parse_decimal(std::string_view text) {
  // Peers pad numbers with blanks now and then; nothing else is tolerated.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Nine digits cap the value at 999999999, which fits uint32_t, so the loop cannot overflow. A
  // sign, a dot or a blank between digits makes it no number.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

Element loc_element(Tag target_or_source, std::string_view loc_uri) {
  Element e(target_or_source);
  e.add(tags::kLocURI, std::string(loc_uri));
  return e;
}

Element meta_element(std::initializer_list<std::pair<Tag, std::string_view>> entries) {
  Element meta(tags::kMeta);
  for (const auto& [tag, value] : entries) meta.add(tag, std::string(value));
  return meta;
}

}  // namespace qm::service
