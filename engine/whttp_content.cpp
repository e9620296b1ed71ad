#include "whttp_content.h"

#include <cstring>

#include "whttp_text.h"

namespace {

struct content_name {
  int kind;
  const char* written;
  // Prefix that a received Content-Type is recognised by, or null.
  const char* recognised;
};

constexpr content_name kNames[] = {
    {WHTTP_CONTENT_SYNCML, "application/vnd.syncml+xml, application/vnd.syncml+wbxml",
     "application/vnd.syncml"},
    {WHTTP_CONTENT_WBXML, "application/vnd.syncml+wbxml", nullptr},
    {WHTTP_CONTENT_XML, "application/vnd.syncml+xml", nullptr},
    {WHTTP_CONTENT_BMP, "image/bmp", "image/bmp"},
    {WHTTP_CONTENT_GIF, "image/gif", "image/gif"},
    {WHTTP_CONTENT_JPEG, "image/jpeg", "image/jpeg"},
    {WHTTP_CONTENT_PNG, "image/png", "image/png"},
    {WHTTP_CONTENT_TIFF, "image/tiff", "image/tiff"},
    {WHTTP_CONTENT_HTML, "text/html", "text/html"},
    {WHTTP_CONTENT_TEXT, "text/plain", "text/plain"},
    {WHTTP_CONTENT_WML, "text/vnd.wap.wml", "text/vnd.wap.wml"},
};

}  // namespace

const char* whttp_content_text(int kind) {
  for (const content_name& name : kNames) {
    if (name.kind == kind) return name.written;
  }
  return nullptr;
}

int whttp_content_kind(const char* value, std::size_t length) {
  if (value == nullptr) return WHTTP_CONTENT_NONE;
  for (const content_name& name : kNames) {
    if (name.recognised == nullptr) continue;
    const std::size_t prefix_length = std::strlen(name.recognised);
    if (length >= prefix_length && whttp_equal_nocase(value, name.recognised, prefix_length)) {
      return name.kind;
    }
  }
  return WHTTP_CONTENT_NONE;
}
