#include "syncml_trace.h"

#include <cstring>
#include <string_view>

wsync_trace::wsync_trace(std::FILE* out, wbxml_vocabulary vocabulary, bool show_credentials,
                         int indent)
    : out_(out), vocabulary_(vocabulary), show_credentials_(show_credentials), indent_(indent) {}

void wsync_trace::begin(const unsigned char* data, std::size_t size) {
  data_ = data;
  size_ = size;
}

void wsync_trace::finish() {
  if (!at_line_start_) std::fputc('\n', out_);
  at_line_start_ = true;
  std::fflush(out_);
}

void wsync_trace::report(int result, std::size_t position) {
  if (result == WBXML_OK) return;
  finish();
  std::fprintf(out_, "WBXML result %d at byte %zu\n", result, position);
  std::fflush(out_);
}

void wsync_trace::new_line(int depth) {
  if (!at_line_start_) std::fputc('\n', out_);
  for (int i = 1; i < indent_ + depth; ++i) std::fputs("  ", out_);
  at_line_start_ = false;
}

void wsync_trace::print_name(const wbxml_element& element) {
  const char* name = wbxml_element_name(vocabulary_, element.page, element.tag);
  if (name != nullptr) {
    std::fputs(name, out_);
  } else {
    std::fputs("unknown", out_);
  }
}

void wsync_trace::print_text(const unsigned char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = bytes[i];
    switch (c) {
      case '&':
        std::fputs("&amp;", out_);
        break;
      case '<':
        std::fputs("&lt;", out_);
        break;
      case '>':
        std::fputs("&gt;", out_);
        break;
      case '\t':
      case '\n':
      case '\r':
        std::fputc(c, out_);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::fprintf(out_, "&#x%02X;", c);
        } else {
          std::fputc(c, out_);
        }
    }
  }
}

bool wsync_trace::is_devinf_document(const unsigned char* bytes, std::size_t length) {
  wbxml_header header;
  if (wbxml_read_header(bytes, length, header) != WBXML_OK) return false;
  if (!header.public_id_in_table) return header.public_id == WBXML_PUBLIC_ID_DEVINF_1_1;
  if (header.public_id_index >= header.string_table_length) return false;
  const auto* text = reinterpret_cast<const char*>(bytes) + header.string_table_position;
  std::string_view table(text, header.string_table_length);
  std::string_view public_id = table.substr(header.public_id_index);
  public_id = public_id.substr(0, public_id.find('\0'));
  return public_id.find("DevInf") != std::string_view::npos;
}

bool wsync_trace::print_nested_devinf(const wbxml_element& element) {
  // Only one level: a DevInf document holds no further documents.
  if (vocabulary_ != wbxml_vocabulary::syncml) return false;
  const unsigned char* bytes = data_ + element.content_position;
  const std::size_t length = element.content_length;
  if (!is_devinf_document(bytes, length)) return false;
  finish();
  wsync_trace nested(out_, wbxml_vocabulary::devinf, show_credentials_, indent_ + element.depth);
  nested.begin(bytes, length);
  wbxml_reader reader;
  const int result = reader.read(bytes, length, nested);
  nested.finish();
  if (result != WBXML_OK) {
    new_line(element.depth + 1);
    std::fprintf(out_, "<!-- DevInf: WBXML result %d at byte %zu -->", result, reader.position);
  }
  return true;
}

bool wsync_trace::is_credential(const wbxml_element& element) const {
  const int depth = element.depth;
  return vocabulary_ == wbxml_vocabulary::syncml && depth > 1 &&
         element.page == WBXML_PAGE_SYNCML && element.tag == tok(sml_tag::Data) &&
         pages_[depth - 1] == WBXML_PAGE_SYNCML && tags_[depth - 1] == tok(sml_tag::Cred);
}

int wsync_trace::element_start(const wbxml_element& element) {
  const int depth = element.depth;
  tags_[depth] = element.tag;
  pages_[depth] = element.page;
  has_children_[depth] = false;
  masked_[depth] = false;
  nested_[depth] = false;
  if (depth > 1) has_children_[depth - 1] = true;
  new_line(depth);
  std::fputc('<', out_);
  print_name(element);
  if (wbxml_element_name(vocabulary_, element.page, element.tag) == nullptr) {
    std::fprintf(out_, " page=\"%u\" token=\"0x%02X\"", element.page, element.tag);
  } else if (vocabulary_ == wbxml_vocabulary::syncml && element.page == WBXML_PAGE_METINF) {
    std::fputs(" xmlns=\"syncml:metinf\"", out_);
  }
  std::fputs(element.has_content ? ">" : "/>", out_);
  return 0;
}

int wsync_trace::element_content(const wbxml_element& element) {
  const int depth = element.depth;
  if (has_children_[depth] || nested_[depth]) new_line(depth + 1);
  if (is_credential(element) && !show_credentials_) {
    if (!masked_[depth]) std::fputs("***", out_);
    masked_[depth] = true;
  } else if (element.content_kind == WBXML_OPAQUE && print_nested_devinf(element)) {
    nested_[depth] = true;
  } else if (data_ != nullptr && element.content_position <= size_ &&
             element.content_length <= size_ - element.content_position) {
    print_text(data_ + element.content_position, element.content_length);
  }
  return 0;
}

int wsync_trace::element_end(const wbxml_element& element) {
  if (!element.has_content) return 0;
  const int depth = element.depth;
  if (has_children_[depth] || nested_[depth]) new_line(depth);
  std::fputs("</", out_);
  print_name(element);
  std::fputc('>', out_);
  if (depth == 1) finish();
  return 0;
}
