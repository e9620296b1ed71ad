#pragma once

#include <optional>
#include <string_view>

#include "http_message.h"
#include "store.h"

namespace qm::service {

// The service's web host: account registration, error-report upload and the
// small pages the product opens in a browser.
class WebHost {
 public:
  explicit WebHost(Store& store) : store_(store) {}

  // GET /wap/wapregister.jsp?method=reg&phoneNumber=..&email=..&password=..
  // &password2=..&timezone=..: creates an account and names its number in a
  // Location header ending in "phone=<number>".
  HttpResponse registration(const HttpRequest& request, std::string_view base_url);
  // POST /web/savelog/savelog.jsp?method=post&platform=..&uid=..: keeps the
  // report.
  HttpResponse save_log(const HttpRequest& request);
  // GET /, /register.htm, /live.htm; nothing for other paths.
  std::optional<HttpResponse> page(const HttpRequest& request, std::string_view base_url);

 private:
  Store& store_;
};

}  // namespace qm::service
