#include "whttp_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "whttp_content.h"
#include "wsync_url.h"

namespace {

std::string HeadOf(const whttp_request& request) {
  return std::string(request.head, request.head_length);
}

TEST(WhttpRequest, SyncMessageHeadByteForByte) {
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, "http://sync.example.com/sync"), WSYNC_URL_CHANGED);
  const unsigned char body[] = {0x02, 0xA4, 0x01, 0x6A, 0x00};
  whttp_request request;
  ASSERT_EQ(whttp_request_build(&request, url, WHTTP_CONTENT_WBXML, body, sizeof body,
                                WHTTP_CONTENT_WBXML, false),
            WHTTP_REQUEST_OK);
  EXPECT_EQ(HeadOf(request),
            "POST /sync HTTP/1.1\r\n"
            "Cache-Control: private\r\n"
            "Connection: keep-alive\r\n"
            "User-Agent: Nokia SyncML HTTP Client\r\n"
            "Accept: application/vnd.syncml+wbxml, */*\r\n"
            "Accept-Language: en\r\n"
            "Accept-Charset: utf-8\r\n"
            "Host: sync.example.com:80\r\n"
            "Content-Type: application/vnd.syncml+wbxml\r\n"
            "Content-Length: 5\r\n"
            "\r\n");
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(request.body_length, sizeof body);
  EXPECT_FALSE(request.owns_body);
  EXPECT_EQ(request.head_sent, 0u);
  EXPECT_EQ(request.body_sent, 0u);
}

TEST(WhttpRequest, GetWithoutBodyOrAcceptedKind) {
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, "http://web.example.com:8080/wap/x.jsp?a=b"), WSYNC_URL_CHANGED);
  whttp_request request;
  ASSERT_EQ(whttp_request_build(&request, url, 0, nullptr, 0, 0, false), WHTTP_REQUEST_OK);
  EXPECT_EQ(HeadOf(request),
            "GET /wap/x.jsp?a=b HTTP/1.1\r\n"
            "Cache-Control: private\r\n"
            "Connection: keep-alive\r\n"
            "User-Agent: Nokia SyncML HTTP Client\r\n"
            "Accept: */*\r\n"
            "Accept-Language: en\r\n"
            "Accept-Charset: utf-8\r\n"
            "Host: web.example.com:8080\r\n"
            "\r\n");
}

TEST(WhttpRequest, BothSyncmlKindsInAcceptAndTheBodyItOwns) {
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, "http://127.0.0.1:81"), WSYNC_URL_CHANGED);
  auto* body = static_cast<unsigned char*>(std::malloc(3));
  std::memcpy(body, "abc", 3);
  whttp_request request;
  ASSERT_EQ(
      whttp_request_build(&request, url, WHTTP_CONTENT_SYNCML, body, 3, WHTTP_CONTENT_TEXT, true),
      WHTTP_REQUEST_OK);
  EXPECT_TRUE(request.owns_body);
  const std::string head = HeadOf(request);
  EXPECT_NE(head.find("POST / HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nAccept: application/vnd.syncml+xml, application/vnd.syncml+wbxml, "
                      "*/*\r\n"),
            std::string::npos);
  EXPECT_NE(head.find("\r\nHost: 127.0.0.1:81\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\n"),
            std::string::npos);
  // Building again with another body frees the owned one (the sanitizer
  // build sees a leak otherwise).
  ASSERT_EQ(whttp_request_build(&request, url, 0, nullptr, 0, 0, false), WHTTP_REQUEST_OK);
  EXPECT_EQ(request.body, nullptr);
  EXPECT_FALSE(request.owns_body);
}

TEST(WhttpRequest, HeadGrowsForLongHostsAndPaths) {
  const std::string host(500, 'h');
  const std::string path = "/" + std::string(5000, 'p');
  wsync_url url;
  ASSERT_EQ(wsync_url_parse(&url, ("http://" + host + path).c_str()), WSYNC_URL_CHANGED);
  const unsigned char body[1] = {0};
  whttp_request request;
  ASSERT_EQ(
      whttp_request_build(&request, url, WHTTP_CONTENT_WBXML, body, 1, WHTTP_CONTENT_WBXML, false),
      WHTTP_REQUEST_OK);
  const std::string head = HeadOf(request);
  EXPECT_EQ(head.rfind("POST " + path + " HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(head.find("\r\nHost: " + host + ":80\r\n"), std::string::npos);
  EXPECT_LT(request.head_length, request.head_capacity);
}

}  // namespace
