/*
 * Builds the registration GET as one text, with percent-encoded field values and fixed headers. It
 * also reads the account number back from the reply's Location header, looking only at the header
 * block.
 */
#include "registration_request.h"

#include <cstdio>

#include "percent_encode.h"

namespace qm::ui {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only ASCII letters are folded, so "LOCATION:" and "location:" both match "Location:".
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    const char b = prefix[i] >= 'A' && prefix[i] <= 'Z' ? static_cast<char>(prefix[i] - 'A' + 'a') : prefix[i];
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::string timezone_text(float offset) {
  char text[32];
  // "%.15g" prints 8.0f as "8" and 5.5f as "5.5"; a value with no exact binary form shows its
  // widened digits.
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(offset));
  return text;
}

std::string registration_request(const registration_fields& fields, std::string_view host) {
  std::string request = "GET /wap/wapregister.jsp?method=reg&phoneNumber=";
  request += kRegistrationPhone;
  request += "&email=" + percent_encode(fields.email);
  request += "&password=" + percent_encode(fields.password);
  request += "&password2=" + percent_encode(fields.password2);
  request += "&timezone=" + percent_encode(timezone_text(fields.timezone));
  request += " HTTP/1.1\r\nHost: ";
  request += host;
  request +=
      "\r\nAccept: application/vnd.syncml+xml\r\nAccept-Charset: UTF-8\r\n"
      "Content-Type: application/vnd.syncml+xml; charset=\"utf-8\"\r\nConnection: close\r\n"
      "Content-Length: 0\r\nUser-Agent: lirra lirra\r\nCache-Control: no-store\r\n\r\n";
  return request;
}

std::optional<std::string> account_number_from_reply(std::string_view reply) {
  // Only the head counts: a body may say anything.
  const std::size_t head_end = reply.find("\r\n\r\n");
  // With no blank line, find gives npos and the whole reply is taken as the head.
  std::string_view head = reply.substr(0, head_end);
  std::size_t line_start = 0;
  // The test uses <= so a last line without a newline is still examined; after it, line_start
  // passes the end and the loop stops.
  while (line_start <= head.size()) {
    std::size_t line_end = head.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = head.size();
    std::string_view line = head.substr(line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first Location line decides: the search ends there, whether or not it holds a number.
    if (starts_with_ignoring_case(line, "Location:")) {
      const std::size_t phone = line.find("phone=");
      if (phone == std::string_view::npos) return std::nullopt;
      // Everything after the first "phone=" up to the line end must be digits: "Location:
      // /ok?phone=12345" gives "12345", while "phone=12345&x=1" gives nothing.
      std::string_view number = line.substr(phone + 6);
      if (number.empty() || number.size() > kMaxAccountDigits) return std::nullopt;
      for (char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
      }
      return std::string(number);
    }
    line_start = line_end + 1;
  }
  return std::nullopt;
}

}  // namespace qm::ui
