#pragma once

// The diagnostic trace of a WBXML document: each element start prints a
// start tag with the element's name, each end prints the element's text
// (if any) and the end tag. MetInf elements carry xmlns="syncml:metinf";
// elements without content print as <Name/>. The Data of a Cred prints as
// *** unless credentials are shown. Opaque data holding a DevInf document is
// traced as nested elements.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "syncml_tokens.h"
#include "wbxml_reader.h"

class wsync_trace final : public wbxml_element_handler {
 public:
  explicit wsync_trace(std::FILE* out = stdout,
                       wbxml_vocabulary vocabulary = wbxml_vocabulary::syncml,
                       bool show_credentials = false, int indent = 0);

  // The bytes the next read walks (content positions refer to them).
  void begin(const unsigned char* data, std::size_t size);
  // Ends the last line.
  void finish();
  // Prints the reader's result when it is a failure.
  void report(int result, std::size_t position);

  // True when `bytes` start a DevInf WBXML document.
  static bool is_devinf_document(const unsigned char* bytes, std::size_t length);

  int element_start(const wbxml_element& element) override;
  int element_content(const wbxml_element& element) override;
  int element_end(const wbxml_element& element) override;

 private:
  void print_name(const wbxml_element& element);
  void print_text(const unsigned char* bytes, std::size_t length);
  bool print_nested_devinf(const wbxml_element& element);
  bool is_credential(const wbxml_element& element) const;
  void new_line(int depth);

  std::FILE* out_;
  wbxml_vocabulary vocabulary_;
  bool show_credentials_;
  int indent_;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool at_line_start_ = true;
  std::uint8_t tags_[WBXML_MAX_DEPTH + 1] = {};
  std::uint8_t pages_[WBXML_MAX_DEPTH + 1] = {};
  bool has_children_[WBXML_MAX_DEPTH + 1] = {};
  bool masked_[WBXML_MAX_DEPTH + 1] = {};
  bool nested_[WBXML_MAX_DEPTH + 1] = {};
};
