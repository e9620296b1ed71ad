#include "web_host.h"

#include <string>

#include "service_log.h"

namespace qm::service {
namespace {

constexpr size_t kMinimumPassword = 6;
constexpr size_t kMaximumField = 256;
// Error reports: the size of one, and how many a day from one uid and in all.
constexpr size_t kMaximumReport = 256 * 1024;
constexpr int64_t kReportsPerUidPerDay = 20;
constexpr int64_t kReportsPerDay = 200;

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

HttpResponse html(int status, std::string_view title, std::string_view body_html) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "text/html; charset=utf-8");
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head>\n<body>\n<h1>" + std::string(title) + "</h1>\n" + std::string(body_html) +
           "\n</body></html>\n";
  return r;
}

HttpResponse refusal(std::string_view why) {
  HttpResponse r = html(400, "Registration refused", "<p>" + html_escape(why) + "</p>");
  r.close = true;
  return r;
}

}  // namespace

HttpResponse WebHost::registration(const HttpRequest& request, std::string_view base_url) {
  std::string method, phone, email, password, password2, timezone;
  query_parameter(request.query, "method", method);
  query_parameter(request.query, "phoneNumber", phone);
  query_parameter(request.query, "email", email);
  query_parameter(request.query, "password", password);
  query_parameter(request.query, "password2", password2);
  query_parameter(request.query, "timezone", timezone);
  if (method != "reg") return refusal("unknown method");
  if (password.size() < kMinimumPassword) return refusal("the password needs at least six characters");
  if (password != password2) return refusal("the two passwords differ");
  for (const std::string* field : {&phone, &email, &password, &timezone}) {
    if (field->size() > kMaximumField) return refusal("a field is too long");
  }
  Account account;
  account.password = password;
  account.email = email;
  account.phone = phone;
  account.timezone = timezone;
  Store::CreateResult result = Store::CreateResult::kExists;
  // Another registration may take the number in between; try the next one.
  for (int attempt = 0; attempt < 5 && result == Store::CreateResult::kExists; ++attempt) {
    account.number = store_.next_account_number();
    result = store_.create_account(account);
  }
  if (result != Store::CreateResult::kCreated) {
    HttpResponse r = html(500, "Registration failed", "<p>The account could not be created.</p>");
    r.close = true;
    return r;
  }
  log_line(LogLevel::kInfo, "registered account " + account.number + " (" + email + ")");
  HttpResponse r = html(302, "Registered",
                        "<p>Your account number is <b>" + account.number + "</b>.</p>");
  r.set("Location", std::string(base_url) + "/register.htm?phone=" + account.number);
  return r;
}

HttpResponse WebHost::save_log(const HttpRequest& request) {
  std::string method, platform, uid;
  query_parameter(request.query, "method", method);
  query_parameter(request.query, "platform", platform);
  query_parameter(request.query, "uid", uid);
  if (request.method != "POST" || method != "post" || uid.empty() || uid.size() > kMaximumField ||
      platform.size() > kMaximumField) {
    return text_response(400, "an error report is a POST with method=post, platform and uid");
  }
  if (request.body.size() > kMaximumReport) return text_response(413, "an error report takes at most 256 KiB");
  int64_t day_ago = unix_now() - 24 * 3600;
  if (store_.error_reports_since(day_ago, uid) >= kReportsPerUidPerDay) {
    HttpResponse r = text_response(429, "enough reports from this uid today");
    r.set("Retry-After", "3600");
    return r;
  }
  if (store_.error_reports_since(day_ago, std::nullopt) >= kReportsPerDay) {
    HttpResponse r = text_response(503, "enough reports today");
    r.set("Retry-After", "3600");
    return r;
  }
  if (!store_.add_error_report(uid, platform, request.body)) return text_response(500, "the report was not stored");
  log_line(LogLevel::kInfo, "error report from " + uid + " (" + std::to_string(request.body.size()) + " bytes)");
  return text_response(200, "OK");
}

std::optional<HttpResponse> WebHost::page(const HttpRequest& request, std::string_view base_url) {
  const std::string& path = request.path;
  std::string home = std::string(base_url);
  if (path == "/" || path == "/index.htm" || path == "/index.html") {
    return html(200, "Qumo synchronisation service",
                "<p>This service keeps contacts, calendars and tasks in step with your mail client over SyncML.</p>\n"
                "<ul><li><a href=\"/register.htm\">Open an account</a></li>\n"
                "<li><a href=\"/live.htm\">About the service</a></li></ul>\n"
                "<p>Synchronisation address: <code>" + html_escape(home) + "/sync</code></p>");
  }
  if (path == "/register.htm") {
    std::string phone;
    std::string note;
    if (query_parameter(request.query, "phone", phone) && !phone.empty()) {
      note = "<p>Your account number is <b>" + html_escape(phone) + "</b>.</p>\n";
    } else if (!request.query.empty() && request.query.find('=') == std::string::npos) {
      note = "<p>Account " + html_escape(percent_decode(request.query)) + "</p>\n";
    }
    return html(200, "Open an account",
                note +
                    "<form method=\"get\" action=\"/wap/wapregister.jsp\">\n"
                    "<input type=\"hidden\" name=\"method\" value=\"reg\">\n"
                    "<p>Telephone <input name=\"phoneNumber\"></p>\n"
                    "<p>E-mail <input name=\"email\"></p>\n"
                    "<p>Password <input type=\"password\" name=\"password\"></p>\n"
                    "<p>Password again <input type=\"password\" name=\"password2\"></p>\n"
                    "<p>Time zone <input name=\"timezone\" value=\"8\"></p>\n"
                    "<p><button type=\"submit\">Register</button></p>\n</form>");
  }
  if (path == "/live.htm") {
    return html(200, "About the service",
                "<p>Back up your contacts, calendar and tasks and keep them the same on every device. "
                "Open an account at <a href=\"/register.htm\">" + html_escape(home) + "/register.htm</a>.</p>");
  }
  return std::nullopt;
}

}  // namespace qm::service
