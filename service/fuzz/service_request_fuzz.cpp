// The service's request path under libFuzzer: bytes from a connection through
// the HTTP parser, the SyncML decoders and the session handling, against a
// store with one account. An input that begins like an HTTP request is taken
// as a stream of requests; any other input is the body of a SyncML message
// posted to the synchronisation URL (WBXML, or XML when it begins with '<'),
// first without and then with the session id the first answer named, so that
// the commands of a logged-in session are reached too.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "http_request_parser.h"
#include "service_app.h"
#include "service_log.h"
#include "store.h"

namespace {

using namespace qm::service;

Store& fuzz_store() {
  static std::unique_ptr<Store> store = [] {
    char pattern[] = "/tmp/qm_service_fuzz_XXXXXX";
    const char* dir = mkdtemp(pattern);
    std::string error;
    std::unique_ptr<Store> s = Store::open(dir ? dir : "/tmp/qm_service_fuzz", error);
    if (!s) std::abort();
    Account account;
    account.number = "10000001";
    account.password = "secret1";
    s->create_account(account);
    set_log_level(LogLevel::kQuiet);
    return s;
  }();
  return *store;
}

HttpRequest post_body(std::string_view body, const std::string& target) {
  HttpRequest r;
  r.method = "POST";
  r.target = target;
  r.path = target.substr(0, target.find('?'));
  r.query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
  r.headers.emplace_back("Host", "127.0.0.1");
  r.headers.emplace_back("Content-Type", !body.empty() && body[0] == '<' ? "application/vnd.syncml+xml"
                                                                          : "application/vnd.syncml+wbxml");
  r.body = std::string(body);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store& store = fuzz_store();
  ServiceOptions options;
  options.limits.max_message = 64 * 1024;
  ServiceApp app(store, options);
  ConnectionInfo connection{1, "127.0.0.1:1", "127.0.0.1"};
  std::string_view input(reinterpret_cast<const char*>(data), size);

  bool http = input.starts_with("GET ") || input.starts_with("POST ") || input.starts_with("HEAD ") ||
              input.starts_with("PUT ") || input.starts_with("DELETE ");
  if (http) {
    HttpRequestParser::Limits limits;
    limits.max_body = 64 * 1024;
    HttpRequestParser parser(limits);
    while (!input.empty()) {
      size_t used = parser.feed(input.data(), input.size());
      input.remove_prefix(used);
      if (parser.failed()) break;
      if (!parser.complete()) break;
      app.handle(parser.take(), connection);
      if (used == 0) break;
    }
    return 0;
  }
  HttpReply first = app.handle(post_body(input, "/sync"), connection);
  // The answer names the session's address; the same body goes there.
  const std::string& answer = first.response.body;
  size_t sid = answer.find("sid=");
  if (sid != std::string::npos) {
    std::string token = answer.substr(sid + 4, 24);
    app.handle(post_body(input, "/sync?sid=" + token), connection);
  }
  return 0;
}
