#pragma once

// Writes WBXML documents for tests with any element of the SyncML, MetInf
// and DevInf code pages, switching code pages as needed, into a builder's
// output so the product's writers can add their constructs in between.

#include <string_view>

#include "syncml_builder.h"
#include "syncml_tokens.h"
#include "wbxml_writer.h"

namespace qm::test {

class syncml_doc {
 public:
  explicit syncml_doc(wsync_builder& builder) : builder_(builder), out_(builder.output) {}

  syncml_doc& header(std::uint32_t public_id = WBXML_PUBLIC_ID_SYNCML_1_1) {
    check(wbxml_write_header(out_, public_id));
    return *this;
  }
  syncml_doc& open(sml_tag tag) { return open_on(0, tok(tag)); }
  syncml_doc& open(metinf_tag tag) { return open_on(1, tok(tag)); }
  syncml_doc& open(devinf_tag tag) { return open_on(0, tok(tag)); }
  syncml_doc& empty(sml_tag tag) { return empty_on(0, tok(tag)); }
  syncml_doc& empty(metinf_tag tag) { return empty_on(1, tok(tag)); }
  syncml_doc& empty(devinf_tag tag) { return empty_on(0, tok(tag)); }
  syncml_doc& text(sml_tag tag, std::string_view value) {
    return open(tag).inline_text(value).end();
  }
  syncml_doc& text(metinf_tag tag, std::string_view value) {
    return open(tag).inline_text(value).end();
  }
  syncml_doc& text(devinf_tag tag, std::string_view value) {
    return open(tag).inline_text(value).end();
  }
  syncml_doc& opaque_text(sml_tag tag, std::string_view value) {
    open(tag);
    check(wbxml_write_opaque(out_, value.data(), static_cast<std::uint32_t>(value.size())));
    return end();
  }
  syncml_doc& inline_text(std::string_view value) {
    check(wbxml_write_inline_string(out_, value));
    return *this;
  }
  syncml_doc& location(sml_tag tag, std::string_view uri) {
    return open(tag).text(sml_tag::LocURI, uri).end();
  }
  syncml_doc& end() {
    check(wbxml_write_end(out_));
    return *this;
  }
  // The product's writers expect code page 0.
  wsync_builder& writer() {
    page(0);
    return builder_;
  }
  bool ok() const { return ok_; }

 private:
  void check(int result) {
    if (result != 0) ok_ = false;
  }
  void page(std::uint8_t number) {
    if (page_ != number) check(wbxml_write_switch_page(out_, number));
    page_ = number;
  }
  syncml_doc& open_on(std::uint8_t on, std::uint8_t tag) {
    page(on);
    check(wbxml_write_open(out_, tag));
    return *this;
  }
  syncml_doc& empty_on(std::uint8_t on, std::uint8_t tag) {
    page(on);
    check(wbxml_write_empty(out_, tag));
    return *this;
  }

  wsync_builder& builder_;
  wsync_buffer& out_;
  std::uint8_t page_ = 0;
  bool ok_ = true;
};

}  // namespace qm::test
