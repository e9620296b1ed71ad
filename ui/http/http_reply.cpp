#include "http_reply.h"

#include <climits>
#include <string_view>

namespace {

constexpr std::string_view kEndOfHead = "\r\n\r\n";

bool is_space(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// A decimal number of at most INT_MAX, then only blanks to the end of the
// line; -1 for anything else.
int read_length(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && is_space(value[i])) ++i;
  const std::size_t first_digit = i;
  long long number = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    number = number * 10 + (value[i] - '0');
    if (number > INT_MAX) return -1;
    ++i;
  }
  if (i == first_digit) return -1;
  while (i < value.size() && (is_space(value[i]) || value[i] == '\r')) ++i;
  return i == value.size() ? static_cast<int>(number) : -1;
}

// The next blank-delimited word of `line` from `position`.
std::string_view next_word(std::string_view line, std::size_t& position) {
  while (position < line.size() && is_space(line[position])) ++position;
  const std::size_t start = position;
  while (position < line.size() && !is_space(line[position]) && line[position] != '\r') ++position;
  return line.substr(start, position - start);
}

}  // namespace

void http_reply::feed(const char* bytes, std::size_t length) {
  if (length == 0) return;
  if (phase_ == Phase::kBody) {
    body_received_ += static_cast<std::int64_t>(length);
    return;
  }
  // Only the part of this piece that can still belong to the head is kept;
  // the search for the blank line starts a few bytes back so that a line
  // end split between pieces is found.
  const std::size_t search_from = head_.size() < 3 ? 0 : head_.size() - 3;
  const std::size_t room = kHeadLimit - head_.size();
  const std::size_t taken = length < room ? length : room;
  head_.append(bytes, taken);

  const std::size_t prefix = head_.size() < 4 ? head_.size() : 4;
  if (std::string_view(head_).substr(0, prefix) != std::string_view("HTTP").substr(0, prefix)) {
    // Not a reply header: everything is body.
    phase_ = Phase::kBody;
    body_received_ = static_cast<std::int64_t>(head_.size() + (length - taken));
    head_.clear();
    return;
  }
  const std::size_t end = head_.find(kEndOfHead, search_from);
  if (end != std::string::npos) {
    const std::size_t head_bytes = end + kEndOfHead.size();
    finish_head(head_bytes);
    // What followed the blank line in this piece is body (or, for a head
    // that is not valid, all of it is).
    const std::size_t after = head_.size() - head_bytes + (length - taken);
    body_received_ = header_valid_ ? static_cast<std::int64_t>(after)
                                   : static_cast<std::int64_t>(head_bytes + after);
    phase_ = Phase::kBody;
    head_.clear();
    return;
  }
  if (head_.size() == kHeadLimit) {
    phase_ = Phase::kBody;
    body_received_ = static_cast<std::int64_t>(head_.size() + (length - taken));
    head_.clear();
  }
}

void http_reply::finish_head(std::size_t end) {
  const std::string_view head = std::string_view(head_).substr(0, end);
  const std::size_t line_end = head.find('\n');
  const std::string_view status_line = head.substr(0, line_end);

  std::size_t position = 0;
  const std::string_view protocol = next_word(status_line, position);
  if (protocol.substr(0, 5) == "HTTP/") version_ = std::string(protocol.substr(5));
  const std::string_view status_text = next_word(status_line, position);
  const int status = read_length(status_text);
  status_ = status < 0 ? 0 : status;
  const std::string_view reason = next_word(status_line, position);

  int length = -1;
  std::size_t line_start = line_end == std::string_view::npos ? head.size() : line_end + 1;
  while (line_start < head.size() && length < 0) {
    std::size_t next = head.find('\n', line_start);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view line = head.substr(line_start, next - line_start);
    constexpr std::string_view kName = "Content-Length:";
    if (starts_with_no_case(line, kName)) length = read_length(line.substr(kName.size()));
    line_start = next + 1;
  }
  content_length_ = length < 0 ? 0 : length;

  header_valid_ = (version_ == "1.1" || version_ == "1.0") && status_ == 200 && reason == "OK" && length > 0;
  header_length_ = header_valid_ ? static_cast<int>(end) : 0;
}
