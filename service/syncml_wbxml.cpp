// The service's WBXML form of its element trees, built on the engine's
// single-pass reader (element start, content and end callbacks) and its
// token writer.

#include "syncml_wbxml.h"

#include <cstring>
#include <vector>

#include "wbxml.h"
#include "wbxml_reader.h"
#include "wbxml_writer.h"
#include "wsync_buffer.h"

namespace qm::service {
namespace {

bool is_devinf_document(const wbxml_header& header, const unsigned char* data) {
  if (!header.public_id_in_table) {
    return header.public_id == kPublicIdDevinf10 || header.public_id == kPublicIdDevinf11 ||
           header.public_id == kPublicIdDevinf12;
  }
  if (header.public_id_index >= header.string_table_length) return false;
  const char* text = reinterpret_cast<const char*>(data + header.string_table_position + header.public_id_index);
  size_t left = header.string_table_length - header.public_id_index;
  std::string_view id(text, strnlen(text, left));
  return id.find("DevInf") != std::string_view::npos || id.find("DEVINF") != std::string_view::npos;
}

TagSpace space_of_page(uint8_t page, bool devinf_document) {
  if (devinf_document) return TagSpace::kDevinf;
  if (page == 1) return TagSpace::kMetinf;
  if (page == 2) return TagSpace::kDevinf;
  return TagSpace::kSyncml;
}

// Builds the tree while the reader walks the document.
class TreeBuilder : public wbxml_element_handler {
 public:
  TreeBuilder(const unsigned char* data, bool devinf_document, Element& root, const DecodeLimits& limits)
      : data_(data), devinf_(devinf_document), root_(root), limits_(limits) {}

  bool too_large() const { return too_large_; }

  int element_start(const wbxml_element& element) override {
    if (++elements_ > limits_.max_elements) return stop();
    Tag tag{space_of_page(element.page, devinf_), element.tag};
    if (open_.empty()) {
      root_ = Element(tag);
      open_.push_back(&root_);
    } else {
      open_.push_back(&open_.back()->add(tag));
    }
    return 0;
  }

  int element_content(const wbxml_element& element) override {
    Element& e = *open_.back();
    total_ += element.content_length;
    if (total_ > limits_.max_total || e.text.size() + element.content_length > limits_.max_text) return stop();
    e.text.append(reinterpret_cast<const char*>(data_ + element.content_position), element.content_length);
    if (element.content_kind == WBXML_OPAQUE) e.opaque = true;
    return 0;
  }

  int element_end(const wbxml_element&) override {
    open_.pop_back();
    return 0;
  }

 private:
  int stop() {
    too_large_ = true;
    return 1;
  }

  const unsigned char* data_;
  bool devinf_;
  Element& root_;
  const DecodeLimits& limits_;
  size_t elements_ = 0;
  size_t total_ = 0;
  bool too_large_ = false;
  std::vector<Element*> open_;
};

uint8_t page_of(TagSpace space, bool devinf_document) {
  if (devinf_document) return 0;
  return static_cast<uint8_t>(space);
}

bool needs_opaque(const Element& e) { return e.opaque || std::memchr(e.text.data(), 0, e.text.size()) != nullptr; }

bool has_content(const Element& e) { return !e.text.empty() || e.opaque || !e.children.empty(); }

int write_element(wsync_buffer& out, const Element& e, uint8_t& page, bool devinf_document) {
  uint8_t wanted = page_of(e.tag.space, devinf_document);
  if (wanted != page) {
    if (int r = wbxml_write_switch_page(out, wanted); r != 0) return r;
    page = wanted;
  }
  if (!has_content(e)) return wbxml_write_empty(out, e.tag.token);
  if (int r = wbxml_write_open(out, e.tag.token); r != 0) return r;
  if (needs_opaque(e)) {
    if (e.text.size() > 0xFFFFFFFFu) return WSYNC_WRITE_NO_MEMORY;
    if (int r = wbxml_write_opaque(out, e.text.data(), static_cast<uint32_t>(e.text.size())); r != 0) return r;
  } else if (!e.text.empty()) {
    if (int r = wbxml_write_inline_string(out, e.text); r != 0) return r;
  }
  for (const Element& child : e.children) {
    if (int r = write_element(out, child, page, devinf_document); r != 0) return r;
  }
  return wbxml_write_end(out);
}

size_t element_size(const Element& e, uint8_t& page) {
  size_t size = 0;
  uint8_t wanted = static_cast<uint8_t>(e.tag.space);
  if (wanted != page) {
    size += 2;
    page = wanted;
  }
  size += 1;
  if (!has_content(e)) return size;
  if (needs_opaque(e)) {
    size += 1 + static_cast<size_t>(wbxml_mb_u_int32_size(static_cast<uint32_t>(e.text.size()))) + e.text.size();
  } else if (!e.text.empty()) {
    size += 2 + e.text.size();
  }
  for (const Element& child : e.children) size += element_size(child, page);
  return size + 1;
}

}  // namespace

bool wbxml_decode(std::string_view bytes, Element& root, std::string& error) {
  bool too_large = false;
  return wbxml_decode(bytes, root, error, DecodeLimits::for_input(bytes.size()), too_large);
}

bool wbxml_decode(std::string_view bytes, Element& root, std::string& error, const DecodeLimits& limits,
                  bool& too_large) {
  too_large = false;
  root = Element();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  wbxml_header header;
  int result = wbxml_read_header(data, bytes.size(), header);
  if (result == WBXML_OK) {
    TreeBuilder builder(data, is_devinf_document(header, data), root, limits);
    wbxml_reader reader;
    result = reader.read(data, bytes.size(), builder);
    if (result == WBXML_OK) return true;
    if (builder.too_large()) {
      too_large = true;
      root = Element();
      error = "WBXML: the decoded document passes the limits at byte " + std::to_string(reader.position);
      return false;
    }
    error = "WBXML: result " + std::to_string(result) + " at byte " + std::to_string(reader.position);
    return false;
  }
  error = "WBXML header: result " + std::to_string(result);
  return false;
}

std::string wbxml_encode(const Element& root, uint32_t public_id) {
  bool devinf_document =
      public_id == kPublicIdDevinf10 || public_id == kPublicIdDevinf11 || public_id == kPublicIdDevinf12;
  wsync_buffer out;
  uint8_t page = 0;
  if (out.create(1024) != 0 || wbxml_write_header(out, public_id) != 0 ||
      write_element(out, root, page, devinf_document) != 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

size_t wbxml_element_size(const Element& element) {
  uint8_t page = 0;
  return element_size(element, page);
}

}  // namespace qm::service
