#include "http_request_parser.h"

#include <algorithm>

namespace qm::service {
namespace {

constexpr size_t kMaxChunkLine = 256;

bool is_token_char(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal Content-Length, refusing anything but digits and values that would
// not fit.
bool parse_length(std::string_view text, size_t& value) {
  text = trim(text);
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

void HttpRequestParser::fail(int status, std::string text) {
  state_ = State::kError;
  error_status_ = status;
  error_text_ = std::move(text);
}

bool HttpRequestParser::wants_continue() const {
  return (state_ == State::kBody || state_ == State::kChunkSize) && iequals(request_.header("Expect"), "100-continue");
}

bool HttpRequestParser::parse_head() {
  // buffer_ holds the head without its terminating blank line; lines end in
  // CRLF or a bare LF.
  std::string_view head = buffer_;
  size_t line_end = head.find('\n');
  std::string_view line = head.substr(0, line_end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    fail(400, "malformed request line");
    return false;
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), is_token_char) || target.empty()) {
    fail(400, "malformed request line");
    return false;
  }
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' || version[5] > '9' ||
      version[7] < '0' || version[7] > '9') {
    fail(400, "malformed HTTP version");
    return false;
  }
  if (version[5] != '1') {
    fail(505, "only HTTP/1.x is spoken here");
    return false;
  }
  request_.method = std::string(method);
  request_.target = std::string(target);
  request_.version_minor = version[7] - '0';
  // An absolute target names our own host; keep only the path and query.
  std::string_view path_and_query = target;
  if (size_t scheme = path_and_query.find("://"); scheme != std::string_view::npos && path_and_query.front() != '/') {
    size_t slash = path_and_query.find('/', scheme + 3);
    path_and_query = slash == std::string_view::npos ? std::string_view("/") : path_and_query.substr(slash);
  }
  size_t q = path_and_query.find('?');
  request_.path = std::string(path_and_query.substr(0, q));
  request_.query = q == std::string_view::npos ? std::string() : std::string(path_and_query.substr(q + 1));

  size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 1;
  while (pos < head.size()) {
    size_t end = head.find('\n', pos);
    std::string_view header = head.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? head.size() : end + 1;
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (header.empty()) continue;
    if (header.front() == ' ' || header.front() == '\t') {
      fail(400, "folded header lines are not accepted");
      return false;
    }
    size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::all_of(header.begin(), header.begin() + static_cast<long>(colon), is_token_char)) {
      fail(400, "malformed header line");
      return false;
    }
    request_.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim(header.substr(colon + 1))));
  }

  std::string_view transfer = request_.header("Transfer-Encoding");
  bool has_length = false;
  size_t length = 0;
  for (const auto& [name, value] : request_.headers) {
    if (!iequals(name, "Content-Length")) continue;
    size_t this_length;
    if (!parse_length(value, this_length) || (has_length && this_length != length)) {
      fail(400, "bad Content-Length");
      return false;
    }
    has_length = true;
    length = this_length;
  }
  if (!transfer.empty()) {
    if (has_length) {
      fail(400, "both Content-Length and Transfer-Encoding");
      return false;
    }
    if (!iequals(transfer, "chunked")) {
      fail(501, "unsupported transfer coding");
      return false;
    }
    state_ = State::kChunkSize;
    return true;
  }
  if (length > limits_.max_body) {
    fail(413, "request body too large");
    return false;
  }
  body_expected_ = length;
  request_.body.reserve(length);
  state_ = length > 0 ? State::kBody : State::kComplete;
  return true;
}

size_t HttpRequestParser::feed(const char* data, size_t length) {
  size_t used = 0;
  while (used < length && state_ != State::kComplete && state_ != State::kError) {
    switch (state_) {
      case State::kHead: {
        // Look for the end of the head in what is buffered plus the new bytes.
        size_t before = buffer_.size();
        size_t take = std::min(length - used, limits_.max_head + 4 - std::min(before, limits_.max_head + 4));
        buffer_.append(data + used, take);
        size_t scan_from = before >= 3 ? before - 3 : 0;
        size_t end = std::string::npos;
        size_t terminator = 0;
        for (size_t i = scan_from; i < buffer_.size(); ++i) {
          if (buffer_[i] != '\n') continue;
          if (i >= 1 && buffer_[i - 1] == '\n') {
            end = i - 1;
            terminator = 2;
            break;
          }
          if (i >= 2 && buffer_[i - 1] == '\r' && buffer_[i - 2] == '\n') {
            end = i - 2;
            terminator = 3;
            break;
          }
        }
        if (end == std::string::npos) {
          used += take;
          if (buffer_.size() > limits_.max_head) fail(431, "request head too large");
          break;
        }
        // Leading blank lines before a request are tolerated.
        size_t head_end = end + terminator;  // index just past the blank line
        used += head_end - before;
        buffer_.resize(end);
        if (buffer_.size() > limits_.max_head) {
          fail(431, "request head too large");
          break;
        }
        size_t lead = buffer_.find_first_not_of("\r\n");
        if (lead == std::string::npos) {
          buffer_.clear();
          break;
        }
        buffer_.erase(0, lead);
        parse_head();
        buffer_.clear();
        break;
      }
      case State::kBody: {
        size_t take = std::min(length - used, body_expected_ - request_.body.size());
        request_.body.append(data + used, take);
        used += take;
        if (request_.body.size() == body_expected_) state_ = State::kComplete;
        break;
      }
      case State::kChunkSize:
      case State::kChunkDataEnd:
      case State::kTrailer: {
        char c = data[used++];
        buffer_ += c;
        if (buffer_.size() > kMaxChunkLine) {
          fail(400, "chunk line too long");
          break;
        }
        if (c != '\n') break;
        std::string_view line = buffer_;
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (state_ == State::kChunkDataEnd) {
          if (!line.empty()) {
            fail(400, "chunk data longer than its size");
            break;
          }
          state_ = State::kChunkSize;
        } else if (state_ == State::kTrailer) {
          if (line.empty()) state_ = State::kComplete;
        } else {
          std::string_view digits = line.substr(0, line.find(';'));
          digits = trim(digits);
          size_t size = 0;
          bool ok = !digits.empty() && digits.size() <= 8;
          for (char d : digits) {
            int v = (d >= '0' && d <= '9') ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
            if (v < 0) {
              ok = false;
              break;
            }
            size = size * 16 + static_cast<size_t>(v);
          }
          if (!ok) {
            fail(400, "bad chunk size");
            break;
          }
          if (size > limits_.max_body || request_.body.size() + size > limits_.max_body) {
            fail(413, "request body too large");
            break;
          }
          chunk_left_ = size;
          state_ = size == 0 ? State::kTrailer : State::kChunkData;
        }
        buffer_.clear();
        break;
      }
      case State::kChunkData: {
        size_t take = std::min(length - used, chunk_left_);
        request_.body.append(data + used, take);
        used += take;
        chunk_left_ -= take;
        if (chunk_left_ == 0) state_ = State::kChunkDataEnd;
        break;
      }
      case State::kComplete:
      case State::kError:
        break;
    }
  }
  return used;
}

HttpRequest HttpRequestParser::take() {
  HttpRequest done = std::move(request_);
  request_ = HttpRequest();
  buffer_.clear();
  body_expected_ = 0;
  chunk_left_ = 0;
  state_ = State::kHead;
  return done;
}

}  // namespace qm::service
