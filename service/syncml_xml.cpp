#include "syncml_xml.h"

#include <cstdint>

namespace qm::service {
namespace {

constexpr int kMaxDepth = 64;

TagSpace space_of_namespace(std::string_view ns) {
  auto contains = [&](std::string_view word) {
    if (ns.size() < word.size()) return false;
    for (size_t i = 0; i + word.size() <= ns.size(); ++i) {
      bool equal = true;
      for (size_t j = 0; j < word.size() && equal; ++j) {
        char c = ns[i + j];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        equal = c == word[j];
      }
      if (equal) return true;
    }
    return false;
  };
  if (contains("metinf")) return TagSpace::kMetinf;
  if (contains("devinf")) return TagSpace::kDevinf;
  return TagSpace::kSyncml;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class XmlReader {
 public:
  XmlReader(std::string_view text, const DecodeLimits& limits) : s_(text), limits_(limits) {}

  bool too_large() const { return too_large_; }

  bool read_document(Element& root, std::string& error) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (!skip_misc()) return fail(error);
    if (!at("<")) return fail(error, "no root element");
    if (!read_element(root, TagSpace::kSyncml, 0)) return fail(error);
    if (!skip_misc()) return fail(error);
    if (pos_ != s_.size()) return fail(error, "content after the root element");
    return true;
  }

 private:
  bool fail(std::string& error, std::string_view why = {}) {
    if (!why.empty() && error_.empty()) error_ = std::string(why);
    error = "XML: " + (error_.empty() ? std::string("malformed") : error_) + " at byte " + std::to_string(pos_);
    return false;
  }
  bool set_error(std::string_view why) {
    if (error_.empty()) error_ = std::string(why);
    return false;
  }
  bool at(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void skip_blanks() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  }
  bool skip_past(std::string_view end) {
    size_t found = s_.find(end, pos_);
    if (found == std::string_view::npos) return set_error("unterminated construct");
    pos_ = found + end.size();
    return true;
  }

  // Blanks, comments, processing instructions and a document type.
  bool skip_misc() {
    for (;;) {
      skip_blanks();
      if (at("<?")) {
        if (!skip_past("?>")) return false;
      } else if (at("<!--")) {
        if (!skip_past("-->")) return false;
      } else if (at("<!DOCTYPE")) {
        // A document type may carry an internal subset in brackets; it is
        // skipped, never interpreted.
        int brackets = 0;
        for (; pos_ < s_.size(); ++pos_) {
          char c = s_[pos_];
          if (c == '[') ++brackets;
          else if (c == ']') --brackets;
          else if (c == '>' && brackets <= 0) break;
        }
        if (pos_ >= s_.size()) return set_error("unterminated document type");
        ++pos_;
      } else {
        return true;
      }
    }
  }

  std::string_view read_name() {
    size_t start = pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (is_blank(c) || c == '>' || c == '/' || c == '=' || c == '<') break;
      ++pos_;
    }
    return s_.substr(start, pos_ - start);
  }

  bool read_reference(std::string& out) {
    size_t end = s_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 12) return set_error("bad entity reference");
    std::string_view ref = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      uint32_t cp = 0;
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 8) return set_error("bad character reference");
      for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return set_error("bad character reference");
        cp = cp * (hex ? 16 : 10) + d;
      }
      // Only characters XML allows: no NUL or other C0 control but tab, line
      // feed and carriage return, no surrogate, nothing past Unicode.
      bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                     (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
      if (!allowed) return set_error("bad character reference");
      append_utf8(out, cp);
    } else {
      return set_error("unknown entity");
    }
    return true;
  }

  bool read_attribute_value(std::string& out) {
    if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return set_error("bad attribute");
    char quote = s_[pos_++];
    while (pos_ < s_.size() && s_[pos_] != quote) {
      if (s_[pos_] == '&') {
        if (!read_reference(out)) return false;
      } else {
        out += s_[pos_++];
      }
    }
    if (pos_ >= s_.size()) return set_error("unterminated attribute");
    ++pos_;
    return true;
  }

  bool limit_reached() {
    too_large_ = true;
    return set_error("the document passes the decoding limits");
  }

  bool read_element(Element& element, TagSpace inherited, int depth) {
    if (depth >= kMaxDepth) return set_error("elements nested too deep");
    if (++elements_ > limits_.max_elements) return limit_reached();
    ++pos_;  // '<'
    std::string_view name = read_name();
    if (name.empty()) return set_error("element without a name");
    TagSpace space = inherited;
    bool empty = false;
    for (;;) {
      skip_blanks();
      if (pos_ >= s_.size()) return set_error("unterminated start tag");
      if (at("/>")) {
        pos_ += 2;
        empty = true;
        break;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string_view attr = read_name();
      if (attr.empty()) return set_error("bad attribute");
      skip_blanks();
      if (pos_ >= s_.size() || s_[pos_] != '=') return set_error("attribute without a value");
      ++pos_;
      skip_blanks();
      std::string value;
      if (!read_attribute_value(value)) return false;
      if (attr == "xmlns") space = space_of_namespace(value);
    }
    std::string_view local = name;
    if (size_t colon = local.find(':'); colon != std::string_view::npos) local = local.substr(colon + 1);
    std::optional<Tag> tag = tag_from_name(space, local);
    for (TagSpace other : {TagSpace::kSyncml, TagSpace::kMetinf, TagSpace::kDevinf}) {
      if (tag) break;
      tag = tag_from_name(other, local);
    }
    if (!tag) return set_error("unknown element " + std::string(local));
    element.tag = *tag;
    space = tag->space;
    if (empty) return true;

    std::string text;
    for (;;) {
      if (pos_ >= s_.size()) return set_error("unterminated element " + std::string(name));
      char c = s_[pos_];
      if (c == '<') {
        if (at("</")) {
          pos_ += 2;
          std::string_view end_name = read_name();
          skip_blanks();
          if (end_name != name || pos_ >= s_.size() || s_[pos_] != '>') return set_error("mismatched end tag");
          ++pos_;
          break;
        }
        if (at("<![CDATA[")) {
          pos_ += 9;
          size_t end = s_.find("]]>", pos_);
          if (end == std::string_view::npos) return set_error("unterminated CDATA section");
          text.append(s_.substr(pos_, end - pos_));
          pos_ = end + 3;
          continue;
        }
        if (at("<!--")) {
          if (!skip_past("-->")) return false;
          continue;
        }
        if (at("<?")) {
          if (!skip_past("?>")) return false;
          continue;
        }
        Element& child = element.children.emplace_back();
        if (!read_element(child, space, depth + 1)) return false;
        continue;
      }
      if (c == '&') {
        if (!read_reference(text)) return false;
        continue;
      }
      text += c;
      ++pos_;
    }
    // Text between child elements is layout, not content.
    if (element.children.empty()) {
      total_ += text.size();
      if (text.size() > limits_.max_text || total_ > limits_.max_total) return limit_reached();
      element.text = std::move(text);
    }
    return true;
  }

  std::string_view s_;
  const DecodeLimits& limits_;
  size_t pos_ = 0;
  size_t elements_ = 0;
  size_t total_ = 0;
  bool too_large_ = false;
  std::string error_;
};

void escape_into(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

void write_element(std::string& out, const Element& e, TagSpace parent_space, std::string_view syncml_ns,
                   bool is_root) {
  std::string_view name = tag_name(e.tag);
  std::string fallback;
  if (name.empty()) {
    fallback = "Unknown" + std::to_string(e.tag.token);
    name = fallback;
  }
  out += '<';
  out += name;
  if (is_root || e.tag.space != parent_space) {
    out += " xmlns='";
    out += e.tag.space == TagSpace::kSyncml ? syncml_ns : tag_space_namespace(e.tag.space);
    out += '\'';
  }
  if (e.text.empty() && e.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  escape_into(out, e.text);
  for (const Element& child : e.children) write_element(out, child, e.tag.space, syncml_ns, false);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

bool xml_decode(std::string_view text, Element& root, std::string& error) {
  bool too_large = false;
  return xml_decode(text, root, error, DecodeLimits::for_input(text.size()), too_large);
}

bool xml_decode(std::string_view text, Element& root, std::string& error, const DecodeLimits& limits,
                bool& too_large) {
  root = Element();
  XmlReader reader(text, limits);
  bool ok = reader.read_document(root, error);
  too_large = reader.too_large();
  if (!ok) root = Element();
  return ok;
}

std::string xml_encode(const Element& root, std::string_view syncml_namespace) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  write_element(out, root, root.tag.space, syncml_namespace, true);
  return out;
}

size_t xml_element_size(const Element& element) {
  std::string out;
  write_element(out, element, TagSpace::kSyncml, "", false);
  return out.size();
}

}  // namespace qm::service
