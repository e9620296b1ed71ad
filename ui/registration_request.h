#pragma once

// The account registration of the first-use wizard as it travels: the GET
// request sent to the service's web host, and the account number read from
// its reply.

#include <optional>
#include <string>
#include <string_view>

namespace qm::ui {

// The telephone number every registration request carries (the number the
// user types is not sent).
inline constexpr char kRegistrationPhone[] = "13800000000";

// The longest account number taken from a reply.
inline constexpr std::size_t kMaxAccountDigits = 31;

struct registration_fields {
  std::string email;      // UTF-8
  std::string password;   // UTF-8
  std::string password2;  // UTF-8
  float timezone = 8.0f;  // hours east of Greenwich
};

// The offset as the request writes it: the single-precision value widened
// to double, general format, up to 15 significant digits ("8", "-11",
// "4.30000019073486").
std::string timezone_text(float offset);

// The whole request: "GET /wap/wapregister.jsp?method=reg&phoneNumber=..."
// with every field value percent-encoded, for the web host `host` (as the
// Host header names it, with its port when it is not 80).
std::string registration_request(const registration_fields& fields, std::string_view host);

// The account number the reply names: what follows "phone=" on its
// Location header line, up to the line's end, when that is 1 to 31 decimal
// digits. Nothing for any other reply.
std::optional<std::string> account_number_from_reply(std::string_view reply);

}  // namespace qm::ui
