/*
 * Implements the URL parsing and the one-shot POST of socket_http. parse_url fills host_, port_
 * and path_. post connects through socket_base, writes a head with Host and Content-Length, sends
 * the body in pieces of at most kBodyPiece bytes, then closes. Reply bytes arrive on the receiver
 * thread through on_data and are fed into reply_ under reply_mutex_; reply() copies reply_ out
 * under the same lock.
 */
#include "socket_http.h"

#include <string_view>

namespace {

constexpr std::string_view kScheme = "http://";

// A byte that cannot stand in a request line or a Host header as it is.
bool breaks_request(char c) {
  const auto b = static_cast<unsigned char>(c);
  // Control bytes, space and DEL would split or corrupt the request line, so any one of them
  // rejects the whole URL.
  return b <= 0x20 || b == 0x7F;
}

}  // namespace

bool socket_http::parse_url(const char* url) {
  set_last_error(0);
  host_.clear();
  path_.clear();
  port_ = 80;
  const std::string_view text = url ? std::string_view(url) : std::string_view();
  bool usable = text.size() > 9 && text.substr(0, kScheme.size()) == kScheme;
  for (char c : text) usable = usable && !breaks_request(c);
  if (!usable) {
    set_last_error(SOCKET_ERROR_URL);
    return false;
  }
  const std::string_view rest = text.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (slash != std::string_view::npos) path_ = std::string(rest.substr(slash));
  long port = 80;
  // For "h:8080" the digits give 8080. Reading stops at the first non-digit, or as soon as the
  // value passes 65535, which is refused below. "h:" alone gives 0, also refused.
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = 0;
    for (char c : host.substr(colon + 1)) {
      if (c < '0' || c > '9') break;
      port = port * 10 + (c - '0');
      if (port > 65535) break;
    }
    host = host.substr(0, colon);
  }
  if (host.empty() || port < 1 || port > 65535) {
    set_last_error(SOCKET_ERROR_URL);
    path_.clear();
    return false;
  }
  host_ = std::string(host);
  port_ = static_cast<int>(port);
  return true;
}

bool socket_http::post(const char* url, const char* body, int length) {
  set_last_error(0);
  if (body == nullptr || length <= 0) {
    set_last_error(SOCKET_ERROR_NOTHING_TO_SEND);
    return false;
  }
  if (!parse_url(url)) return false;
  if (!connect(host_.c_str(), port_)) return false;

  // The Host header names the port when it is not the default one.
  std::string head = "POST " + (path_.empty() ? std::string("/") : path_) + " HTTP/1.1\r\nHost: " + host_;
  if (port_ != 80) head += ":" + std::to_string(port_);
  head += "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";

  // A short head send counts as failure; by default send_piece returns either the full length or
  // -1.
  bool sent = send_piece(head.data(), static_cast<int>(head.size())) == static_cast<int>(head.size());
  for (int offset = 0; sent && offset < length;) {
    const int piece = length - offset < kBodyPiece ? length - offset : kBodyPiece;
    // A piece may be reported partly sent; offset moves on by n, so the rest goes out in the next
    // call.
    const int n = send_piece(body + offset, piece);
    if (n < 0) {
      sent = false;
    } else if (n == 0) {
      set_last_error(SOCKET_ERROR_BODY);
      sent = false;
    } else {
      offset += n;
    }
  }
  // Closed on success too, so reply() then holds only what arrived before this point.
  close();
  return sent;
}

http_reply socket_http::reply() const {
  std::lock_guard<std::mutex> lock(reply_mutex_);
  return reply_;
}

void socket_http::on_connected() {
  std::lock_guard<std::mutex> lock(reply_mutex_);
  // Reset on each connection, so reply() describes only the latest POST.
  reply_.reset();
}

void socket_http::on_data(const char* bytes, int length) {
  std::lock_guard<std::mutex> lock(reply_mutex_);
  reply_.feed(bytes, static_cast<std::size_t>(length));
}
