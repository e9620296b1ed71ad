#include "syncml_challenge.h"

namespace {

void take(const wsync_received& message, const wsync_text_ref& ref, const char** text,
          size_t* length) {
  const std::string_view value = message.text(ref);
  *text = value.data();
  *length = value.data() != nullptr ? value.size() : 0;
}

}  // namespace

wsync_challenge wsync_read_challenge(const wsync_received& message,
                                     const wsync_status_record& status) {
  wsync_challenge challenge;
  if (!status.has_chal) return challenge;
  take(message, status.chal_type, &challenge.type, &challenge.type_length);
  take(message, status.chal_format, &challenge.format, &challenge.format_length);
  take(message, status.next_nonce, &challenge.next_nonce, &challenge.next_nonce_length);
  return challenge;
}
