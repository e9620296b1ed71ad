#include "wbxml_writer.h"

#include <cstring>

int wbxml_mb_u_int32_size(std::uint32_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

int wbxml_encode_mb_u_int32(std::uint32_t value, unsigned char* out) {
  const int size = wbxml_mb_u_int32_size(value);
  for (int i = size - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>((value & 0x7F) | (i == size - 1 ? 0x00 : 0x80));
    value >>= 7;
  }
  return size;
}

int wbxml_write_mb_u_int32(wsync_buffer& buffer, std::uint32_t value) {
  unsigned char bytes[WBXML_MB_U_INT32_MAX_BYTES];
  const int size = wbxml_encode_mb_u_int32(value, bytes);
  return buffer.append(bytes, static_cast<std::uint32_t>(size));
}

int wbxml_write_header(wsync_buffer& buffer, std::uint32_t public_id) {
  unsigned char bytes[1 + 2 * WBXML_MB_U_INT32_MAX_BYTES + 1];
  int size = 0;
  bytes[size++] = WBXML_VERSION_1_2;
  size += wbxml_encode_mb_u_int32(public_id, bytes + size);
  size += wbxml_encode_mb_u_int32(WBXML_CHARSET_UTF8, bytes + size);
  bytes[size++] = 0x00;  // string table length
  return buffer.append(bytes, static_cast<std::uint32_t>(size));
}

int wbxml_write_token(wsync_buffer& buffer, std::uint8_t token) {
  return buffer.append_byte(token);
}

int wbxml_write_switch_page(wsync_buffer& buffer, std::uint8_t page) {
  const unsigned char bytes[2] = {WBXML_SWITCH_PAGE, page};
  return buffer.append(bytes, 2);
}

int wbxml_write_inline_string(wsync_buffer& buffer, std::string_view text) {
  const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
  if (zero != nullptr) text = text.substr(0, static_cast<const char*>(zero) - text.data());
  if (text.size() > WSYNC_BUFFER_MAX_CAPACITY) return WSYNC_WRITE_NO_MEMORY;
  const auto count = static_cast<std::uint32_t>(text.size());
  if (int result = buffer.reserve(count + 2); result != WSYNC_WRITE_OK) return result;
  buffer.data[buffer.length++] = WBXML_STR_I;
  if (count != 0) std::memcpy(buffer.data + buffer.length, text.data(), count);
  buffer.length += count;
  buffer.data[buffer.length++] = 0x00;
  return WSYNC_WRITE_OK;
}

int wbxml_decimal_digits(std::uint32_t value, char* out) {
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

int wbxml_write_number(wsync_buffer& buffer, std::uint32_t value) {
  char digits[10];
  const int count = wbxml_decimal_digits(value, digits);
  return wbxml_write_inline_string(buffer,
                                   std::string_view(digits, static_cast<std::size_t>(count)));
}

int wbxml_write_opaque(wsync_buffer& buffer, const void* bytes, std::uint32_t count) {
  unsigned char head[1 + WBXML_MB_U_INT32_MAX_BYTES];
  head[0] = WBXML_OPAQUE;
  const auto head_size = static_cast<std::uint32_t>(1 + wbxml_encode_mb_u_int32(count, head + 1));
  if (count > WSYNC_BUFFER_MAX_CAPACITY) return WSYNC_WRITE_NO_MEMORY;
  if (int result = buffer.reserve(head_size + count); result != WSYNC_WRITE_OK) return result;
  std::memcpy(buffer.data + buffer.length, head, head_size);
  buffer.length += head_size;
  if (count != 0) std::memcpy(buffer.data + buffer.length, bytes, count);
  buffer.length += count;
  return WSYNC_WRITE_OK;
}

int wbxml_write_open(wsync_buffer& buffer, std::uint8_t tag) {
  return buffer.append_byte(static_cast<unsigned char>(tag | WBXML_HAS_CONTENT));
}

int wbxml_write_empty(wsync_buffer& buffer, std::uint8_t tag) {
  return buffer.append_byte(static_cast<unsigned char>(tag & WBXML_TAG_MASK));
}

int wbxml_write_end(wsync_buffer& buffer) { return buffer.append_byte(WBXML_END); }

int wbxml_write_text_element(wsync_buffer& buffer, std::uint8_t tag, std::string_view text) {
  if (int result = wbxml_write_open(buffer, tag); result != WSYNC_WRITE_OK) return result;
  if (int result = wbxml_write_inline_string(buffer, text); result != WSYNC_WRITE_OK) return result;
  return wbxml_write_end(buffer);
}

int wbxml_write_number_element(wsync_buffer& buffer, std::uint8_t tag, std::uint32_t value) {
  if (int result = wbxml_write_open(buffer, tag); result != WSYNC_WRITE_OK) return result;
  if (int result = wbxml_write_number(buffer, value); result != WSYNC_WRITE_OK) return result;
  return wbxml_write_end(buffer);
}
