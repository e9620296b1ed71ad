#include "wbxml_reader.h"

#include <cstring>

namespace {

// Reads a multi-byte integer at `pos`; false when it runs past the end,
// takes more than five bytes or exceeds 32 bits.
bool read_mb_u_int32(const unsigned char* data, std::size_t size, std::size_t& pos,
                     std::uint32_t& value) {
  std::uint64_t accumulated = 0;
  for (int i = 0; i < WBXML_MB_U_INT32_MAX_BYTES; ++i) {
    if (pos >= size) return false;
    const unsigned char byte = data[pos++];
    accumulated = (accumulated << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      if (accumulated > 0xFFFFFFFFu) return false;
      value = static_cast<std::uint32_t>(accumulated);
      return true;
    }
  }
  return false;
}

bool is_global_token(unsigned char token) { return (token & WBXML_TAG_MASK) <= WBXML_LITERAL; }

}  // namespace

int wbxml_read_header(const unsigned char* data, std::size_t size, wbxml_header& header) {
  header = wbxml_header{};
  if (size > 0xFFFFFFFFu) return WBXML_TRUNCATED;
  std::size_t pos = 0;
  if (pos >= size) return WBXML_TRUNCATED;
  header.version = data[pos++];
  if (header.version > WBXML_HIGHEST_VERSION) return WBXML_BAD_VERSION;
  if (pos >= size) return WBXML_TRUNCATED;
  if (data[pos] == 0x00) {
    ++pos;
    header.public_id_in_table = true;
    if (!read_mb_u_int32(data, size, pos, header.public_id_index)) return WBXML_TRUNCATED;
  } else if (!read_mb_u_int32(data, size, pos, header.public_id)) {
    return WBXML_TRUNCATED;
  }
  if (!read_mb_u_int32(data, size, pos, header.charset)) return WBXML_TRUNCATED;
  if (header.charset != WBXML_CHARSET_UTF8) return WBXML_BAD_CHARSET;
  std::uint32_t table_length = 0;
  if (!read_mb_u_int32(data, size, pos, table_length)) return WBXML_TRUNCATED;
  if (table_length > size - pos) return WBXML_TRUNCATED;
  header.string_table_position = static_cast<std::uint32_t>(pos);
  header.string_table_length = table_length;
  pos += table_length;
  header.body_position = static_cast<std::uint32_t>(pos);
  return WBXML_OK;
}

int wbxml_reader::read(const unsigned char* data, std::size_t size,
                       wbxml_element_handler& handler) {
  page = 0;
  depth = 0;
  handler_result = 0;
  position = 0;

  auto fail = [this](int code, std::size_t at) {
    result = code;
    position = at;
    return code;
  };

  if (int code = wbxml_read_header(data, size, header); code != WBXML_OK) return fail(code, 0);

  const std::size_t table_start = header.string_table_position;
  const std::size_t table_length = header.string_table_length;
  std::size_t pos = header.body_position;

  auto call = [this](int handler_code) {
    if (handler_code != 0) handler_result = handler_code;
    return handler_code == 0;
  };

  // Reads a string-table reference at `pos` into (offset, length).
  auto table_string = [&](std::size_t& at, std::uint32_t& offset, std::uint32_t& length) {
    if (!read_mb_u_int32(data, size, at, offset)) return false;
    if (offset >= table_length) return false;
    const unsigned char* from = data + table_start + offset;
    const std::size_t available = table_length - offset;
    const void* zero = std::memchr(from, 0, available);
    length = static_cast<std::uint32_t>(
        zero != nullptr ? static_cast<const unsigned char*>(zero) - from : available);
    offset = static_cast<std::uint32_t>(table_start + offset);
    return true;
  };

  for (;;) {
    if (pos >= size) return fail(WBXML_TRUNCATED, pos);
    const std::size_t token_at = pos;
    const unsigned char token = data[pos++];
    switch (token) {
      case WBXML_SWITCH_PAGE:
        if (pos >= size) return fail(WBXML_TRUNCATED, token_at);
        page = data[pos++];
        continue;
      case WBXML_END: {
        if (depth == 0) return fail(WBXML_UNEXPECTED, token_at);
        const wbxml_element& element = stack[--depth];
        if (!call(handler.element_end(element))) return fail(WBXML_UNEXPECTED, token_at);
        if (depth == 0) {
          if (pos != size) return fail(WBXML_UNEXPECTED, pos);
          position = pos;
          return result = WBXML_OK;
        }
        continue;
      }
      case WBXML_STR_I:
      case WBXML_STR_T:
      case WBXML_OPAQUE: {
        if (depth == 0) return fail(WBXML_UNEXPECTED, token_at);
        std::uint32_t content_at = 0;
        std::uint32_t length = 0;
        if (token == WBXML_STR_I) {
          const void* zero = std::memchr(data + pos, 0, size - pos);
          if (zero == nullptr) return fail(WBXML_TRUNCATED, token_at);
          content_at = static_cast<std::uint32_t>(pos);
          length =
              static_cast<std::uint32_t>(static_cast<const unsigned char*>(zero) - (data + pos));
          pos += length + 1;
        } else if (token == WBXML_STR_T) {
          if (!table_string(pos, content_at, length)) return fail(WBXML_TRUNCATED, token_at);
        } else {
          if (!read_mb_u_int32(data, size, pos, length)) return fail(WBXML_TRUNCATED, token_at);
          if (length > size - pos) return fail(WBXML_TRUNCATED, token_at);
          content_at = static_cast<std::uint32_t>(pos);
          pos += length;
        }
        wbxml_element& element = stack[depth - 1];
        element.content_kind = token;
        element.content_position = content_at;
        element.content_length = length;
        if (!call(handler.element_content(element))) return fail(WBXML_UNEXPECTED, token_at);
        continue;
      }
      default:
        break;
    }
    if (is_global_token(token)) return fail(WBXML_UNEXPECTED, token_at);

    if (depth == WBXML_MAX_DEPTH) return fail(WBXML_TOO_DEEP, token_at);
    wbxml_element& element = stack[depth++];
    element = wbxml_element{};
    element.tag = token & WBXML_TAG_MASK;
    element.page = page;
    element.depth = static_cast<std::uint8_t>(depth);
    element.has_content = (token & WBXML_HAS_CONTENT) != 0;
    if (!call(handler.element_start(element))) return fail(WBXML_UNEXPECTED, token_at);

    if ((token & WBXML_HAS_ATTRIBUTES) != 0) {
      // Attributes carry nothing for SyncML; skip the list up to its END.
      for (;;) {
        if (pos >= size) return fail(WBXML_TRUNCATED, pos);
        const std::size_t attribute_at = pos;
        const unsigned char attribute = data[pos++];
        if (attribute == WBXML_END) break;
        if (attribute == WBXML_STR_I) {
          const void* zero = std::memchr(data + pos, 0, size - pos);
          if (zero == nullptr) return fail(WBXML_TRUNCATED, attribute_at);
          pos = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data) + 1;
        } else if (attribute == WBXML_STR_T) {
          std::uint32_t offset = 0;
          std::uint32_t length = 0;
          if (!table_string(pos, offset, length)) return fail(WBXML_TRUNCATED, attribute_at);
        } else if (attribute == WBXML_OPAQUE) {
          std::uint32_t length = 0;
          if (!read_mb_u_int32(data, size, pos, length)) return fail(WBXML_TRUNCATED, attribute_at);
          if (length > size - pos) return fail(WBXML_TRUNCATED, attribute_at);
          pos += length;
        } else if (is_global_token(attribute)) {
          return fail(WBXML_UNEXPECTED, attribute_at);
        }
      }
    }

    if (!element.has_content) {
      const wbxml_element& closed = stack[--depth];
      if (!call(handler.element_end(closed))) return fail(WBXML_UNEXPECTED, token_at);
      if (depth == 0) {
        if (pos != size) return fail(WBXML_UNEXPECTED, pos);
        position = pos;
        return result = WBXML_OK;
      }
    }
  }
}
