#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::service {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target up to '?'
  std::string query;   // after '?', without it
  int version_minor = 1;  // HTTP/1.x
  HttpHeaders headers;
  std::string body;

  // First header of that name (case-insensitive), "" when absent.
  std::string_view header(std::string_view name) const;
  // The connection stays open after the answer.
  bool keep_alive() const;
};

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  // Close the connection once this answer is sent.
  bool close = false;

  HttpResponse& set(std::string name, std::string value);
};

// Reason phrase of a status code.
std::string_view http_reason(int status);

// The bytes of a response: status line, the response's headers plus
// Content-Length and Connection, blank line and body (no body for HEAD).
std::string serialise_response(const HttpResponse& response, bool keep_alive, bool head_only);

// A plain answer with a short text body.
HttpResponse text_response(int status, std::string_view text, std::string_view content_type = "text/plain; charset=utf-8");

bool iequals(std::string_view a, std::string_view b);

// Value of a query parameter, percent-decoded; nullopt-like empty flag when
// the parameter is absent.
bool query_parameter(std::string_view query, std::string_view name, std::string& value);
std::string percent_decode(std::string_view text);

}  // namespace qm::service
