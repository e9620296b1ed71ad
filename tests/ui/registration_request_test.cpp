// The registration request as it goes out, and the account number read
// from the reply.

#include "registration_request.h"

#include <gtest/gtest.h>

#include <string>

#include "time_zones.h"

namespace qm::ui {
namespace {

TEST(RegistrationRequest, TimezoneWrittenFromTheSinglePrecisionValue) {
  // The expected texts show the float widened and printed to at most 15 significant digits with
  // trailing zeros dropped, so 8.0f gives 8 and 4.3f gives 4.30000019073486.
  const std::pair<float, const char*> cases[] = {
      {8.0f, "8"}, {-11.0f, "-11"}, {0.0f, "0"}, {4.3f, "4.30000019073486"}, {5.45f, "5.44999980926514"}};
  for (const auto& [offset, text] : cases) EXPECT_EQ(timezone_text(offset), text);
  // The table entry must hold the same 5.45f offset, so it prints exactly like the literal.
  EXPECT_EQ(timezone_text(time_zone_at(48).offset), "5.44999980926514");  // Kathmandu
}

TEST(RegistrationRequest, EveryFieldIsPercentEncoded) {
  registration_fields fields;
  fields.email = "a&b=c d@例.cn";
  fields.password = "p&=?# /";
  fields.password2 = "p&=?# /";
  fields.timezone = -3.0f;
  const std::string request = registration_request(fields, "localhost:8080");
  // phoneNumber is not taken from any field set here. Each field is percent-encoded, including the
  // UTF-8 bytes of the non-ASCII character, and the request has no body, so Content-Length is 0.
  EXPECT_EQ(request,
            "GET /wap/wapregister.jsp?method=reg&phoneNumber=13800000000"
            "&email=a%26b%3Dc%20d%40%E4%BE%8B.cn&password=p%26%3D%3F%23%20%2F&password2=p%26%3D%3F%23%20%2F"
            "&timezone=-3 HTTP/1.1\r\nHost: localhost:8080\r\nAccept: application/vnd.syncml+xml\r\n"
            "Accept-Charset: UTF-8\r\nContent-Type: application/vnd.syncml+xml; charset=\"utf-8\"\r\n"
            "Connection: close\r\nContent-Length: 0\r\nUser-Agent: lirra lirra\r\nCache-Control: no-store\r\n\r\n");
  // Only one line break pair ends the head, whatever the fields held.
  fields.email = "x\r\n\r\nGET / HTTP/1.1";
  const std::string injected = registration_request(fields, "h");
  // CR and LF in a field are encoded, so the only blank line is the one that closes the head.
  EXPECT_EQ(injected.find("\r\n\r\n"), injected.size() - 4);
}

TEST(RegistrationReply, AccountNumberAfterPhoneOnTheLocationLine) {
  const std::string digits31(31, '7');
  const std::string digits32(32, '7');
  struct Case {
    std::string reply;
    std::optional<std::string> number;
  };
  // A number is taken only from phone= on a Location header whose name may be in any case. It must
  // be non-empty and all digits, at most 31 long, and may end at the end of input. A Location
  // after the blank line of a 400 reply gives nothing.
  const Case cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: http://h/register.htm?phone=12345678\r\nContent-Length: 0\r\n\r\n",
       "12345678"},
      {"HTTP/1.1 302 Found\r\nlocation: /r?phone=42\r\n\r\n", "42"},
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=12345678", "12345678"},  // cut off after the number
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=" + digits31 + "\r\n\r\n", digits31},
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=" + digits32 + "\r\n\r\n", std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=12ab\r\n\r\n", std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=\r\n\r\n", std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation: /r?phone=-5\r\n\r\n", std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation: /register.htm\r\n\r\n", std::nullopt},
      {"HTTP/1.1 400 Bad Request\r\nContent-Length: 20\r\n\r\nLocation: x?phone=99", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(account_number_from_reply(c.reply), c.number);
  }
}

}  // namespace
}  // namespace qm::ui
