#include "service_app.h"

#include "service_log.h"
#include "syncml_codec.h"

namespace qm::service {

ServiceApp::ServiceApp(Store& store, const ServiceOptions& options)
    : store_(store),
      syncml_(store, options.auth, options.limits, faults_),
      web_(store),
      listen_address_(options.listen),
      control_(options.control) {}

std::string ServiceApp::base_url(const HttpRequest& request) const {
  std::string_view host = request.header("Host");
  // Only a plain host[:port] is echoed back into addresses we hand out.
  bool plain = !host.empty() && host.size() < 256 &&
               host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
                   std::string_view::npos;
  return "http://" + (plain ? std::string(host) : listen_address_);
}

HttpReply ServiceApp::handle(const HttpRequest& request, const ConnectionInfo& connection) {
  log_line(LogLevel::kDebug, connection.peer + " " + request.method + " " + request.target + " (" +
                                 std::to_string(request.body.size()) + " bytes)");
  const std::string& path = request.path;
  HttpReply reply;
  if (path == "/sync" || path.rfind("/sync/", 0) == 0 ||
      (request.method == "POST" && wire_format_of(request.header("Content-Type")))) {
    return syncml_.handle(request, base_url(request), connection.address);
  }
  if (path.rfind("/control/", 0) == 0 && control_) return control(request);
  bool read_only = request.method == "GET" || request.method == "HEAD";
  if (path == "/wap/wapregister.jsp") {
    if (!read_only) {
      reply.response = text_response(405, "registration is a GET request");
      reply.response.set("Allow", "GET");
      return reply;
    }
    reply.response = web_.registration(request, base_url(request));
    // A delay rule that names no message also holds back registration
    // answers, so clients can be tested against a slow web host.
    if (auto rule = faults_.take(FaultAction::kDelay, 0)) reply.delay = std::chrono::milliseconds(rule->value);
    return reply;
  }
  if (path == "/web/savelog/savelog.jsp") {
    if (request.method != "POST") {
      reply.response = text_response(405, "error reports are posted");
      reply.response.set("Allow", "POST");
      return reply;
    }
    reply.response = web_.save_log(request);
    return reply;
  }
  if (std::optional<HttpResponse> page = web_.page(request, base_url(request))) {
    if (!read_only) {
      reply.response = text_response(405, "pages are read with GET");
      reply.response.set("Allow", "GET, HEAD");
      return reply;
    }
    reply.response = std::move(*page);
    return reply;
  }
  reply.response = text_response(404, "no such page");
  return reply;
}

HttpReply ServiceApp::control(const HttpRequest& request) {
  HttpReply reply;
  if (request.path == "/control/faults") {
    if (request.method == "GET") {
      reply.response = text_response(200, faults_.describe());
    } else if (request.method == "POST") {
      std::string error;
      if (faults_.parse(request.body, error)) {
        log_line(LogLevel::kInfo, "fault rules now: " + (faults_.empty() ? std::string("none") : faults_.describe()));
        reply.response = text_response(200, faults_.describe());
      } else {
        reply.response = text_response(400, error);
      }
    } else if (request.method == "DELETE") {
      faults_.clear();
      reply.response = text_response(200, "");
    } else {
      reply.response = text_response(405, "GET, POST or DELETE");
    }
    return reply;
  }
  if (request.path == "/control/status" && request.method == "GET") {
    reply.response = text_response(200, "sessions " + std::to_string(syncml_.session_count()));
    return reply;
  }
  reply.response = text_response(404, "no such control request");
  return reply;
}

}  // namespace qm::service
