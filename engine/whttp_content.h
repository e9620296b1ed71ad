#pragma once

// Content kinds of HTTP bodies: the MIME text written for a kind in Accept
// and Content-Type, and the kind a received Content-Type value stands for.

#include <cstddef>

constexpr int WHTTP_CONTENT_NONE = 0;    // absent or unrecognised
constexpr int WHTTP_CONTENT_SYNCML = 1;  // either SyncML form
constexpr int WHTTP_CONTENT_WBXML = 2;   // "application/vnd.syncml+wbxml"
constexpr int WHTTP_CONTENT_XML = 3;     // "application/vnd.syncml+xml"
constexpr int WHTTP_CONTENT_BMP = 4;
constexpr int WHTTP_CONTENT_GIF = 5;
constexpr int WHTTP_CONTENT_JPEG = 6;
constexpr int WHTTP_CONTENT_PNG = 7;
constexpr int WHTTP_CONTENT_TIFF = 8;
constexpr int WHTTP_CONTENT_HTML = 23;
constexpr int WHTTP_CONTENT_TEXT = 24;
constexpr int WHTTP_CONTENT_WML = 25;

// The MIME text written for a kind, or null for a kind that has none.
// Kind 1 writes both SyncML types: "application/vnd.syncml+xml,
// application/vnd.syncml+wbxml".
const char* whttp_content_text(int kind);

// The kind of a Content-Type value (`length` bytes), by case-insensitive
// prefix; 0 when none matches.
int whttp_content_kind(const char* value, std::size_t length);
