// Plain HTTP exchanges through the socket worker against the loopback
// server: the result and its failures as the owner receives them.

#include "whttp_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "posted_messages.h"
#include "whttp_content.h"
#include "win32/thread.h"
#include "win32/window.h"
#include "wsock_manager.h"
#include "wsock_messages.h"
#include "wsync_result_codes.h"

namespace {

using qm::test::HttpReply;
using qm::test::LoopbackHttpServer;

struct Outcome {
  bool arrived = false;
  WPARAM kind = 0;
  unsigned status = 0;
  std::string body;
  std::uint32_t error = 0;
  LPARAM value = 0;
  int content_kind = 0;
};

Outcome Copy(const MSG& message) {
  Outcome outcome;
  outcome.arrived = true;
  outcome.kind = message.wParam;
  const auto* result = reinterpret_cast<const whttp_result*>(message.lParam);
  outcome.status = result->response.status;
  outcome.body.assign(reinterpret_cast<const char*>(result->body.data), result->body.length);
  outcome.error = result->error;
  outcome.value = result->value;
  outcome.content_kind = result->response.content_kind;
  return outcome;
}

// Waits for the next WM_WHTTP_DONE of this thread and answers it.
Outcome AwaitDone() {
  MSG message;
  while (qm::test::NextPostedMessage(&message)) {
    if (message.message != WM_WHTTP_DONE) continue;
    Outcome outcome = Copy(message);
    whttp_result_release(reinterpret_cast<whttp_result*>(message.lParam));
    return outcome;
  }
  return {};
}

whttp_add_request Post(const std::string& url, const std::string& body, LPARAM value = 7) {
  whttp_add_request record;
  record.owner_thread = GetCurrentThreadId();
  record.url = url.c_str();
  record.accept_kind = WHTTP_CONTENT_WBXML;
  auto* copy = static_cast<unsigned char*>(std::malloc(body.size()));
  std::memcpy(copy, body.data(), body.size());
  record.body = copy;
  record.body_length = static_cast<std::uint32_t>(body.size());
  record.body_kind = WHTTP_CONTENT_WBXML;
  record.owns_body = true;
  record.value = value;
  return record;
}

class ScopedInactivityTimeout {
 public:
  explicit ScopedInactivityTimeout(DWORD milliseconds) {
    wsock_set_inactivity_timeout(milliseconds);
  }
  ~ScopedInactivityTimeout() { wsock_set_inactivity_timeout(60000); }
};

TEST(WhttpSession, PostsTheRequestAndHandsTheResponseToTheOwnerThread) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Syncml("reply body", {{"Set-Cookie", "a=b"}})});
  const std::string url = server.Url("/sync");
  ASSERT_TRUE(wsock_add_http(Post(url, "request body", 42)));
  const Outcome outcome = AwaitDone();
  ASSERT_TRUE(outcome.arrived);
  EXPECT_EQ(outcome.kind, WHTTP_OK);
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "reply body");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.value, 42);
  EXPECT_EQ(outcome.content_kind, WHTTP_CONTENT_SYNCML);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/sync");
  EXPECT_EQ(requests[0].body, "request body");
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

struct FailureCase {
  const char* name;
  std::vector<HttpReply> script;
  // Empty: the server's URL.
  std::string url;
  std::uint32_t error;
};

TEST(WhttpSession, TransportFailuresReachTheOwnerWithTheirCodes) {
  const ScopedInactivityTimeout short_timeout(300);
  HttpReply cut = HttpReply::Syncml(std::string(100, 'x'));
  cut.close_after = cut.bytes.size() - 40;
  const std::vector<FailureCase> cases = {
      {"two-character host", {}, "http://ab:80/sync", WSYNC_ERROR_BAD_URL},
      {"port above 65535", {}, "http://127.0.0.1:65536/sync", WSYNC_ERROR_BAD_URL},
      {"unresolvable name", {}, "http://no-such-host.invalid/sync", WSYNC_ERROR_NOT_CONNECTED},
      {"peer closes mid-response", {cut}, "", WSYNC_ERROR_CONNECTION_RESET},
      {"non-hex chunk size",
       {HttpReply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1x\r\n")},
       "",
       WSYNC_ERROR_NOT_HTTP},
      {"Content-Length 17409",
       {HttpReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 17409\r\n\r\n")},
       "",
       WSYNC_ERROR_NOT_HTTP},
      {"silence", {HttpReply::Silence()}, "", WSYNC_ERROR_TIMEOUT},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.Script(c.script);
    const std::string url = c.url.empty() ? server.Url() : c.url;
    ASSERT_TRUE(wsock_add_http(Post(url, "body")));
    const Outcome outcome = AwaitDone();
    ASSERT_TRUE(outcome.arrived);
    EXPECT_EQ(outcome.kind, WHTTP_FAILED);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(server.Requests().size(), c.script.size());
  }
}

TEST(WhttpSession, ARefusedConnectionIsNoConnection) {
  std::uint16_t closed_port = 0;
  {
    LoopbackHttpServer server;
    closed_port = server.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/sync";
  ASSERT_TRUE(wsock_add_http(Post(url, "body")));
  const Outcome outcome = AwaitDone();
  ASSERT_TRUE(outcome.arrived);
  EXPECT_EQ(outcome.kind, WHTTP_FAILED);
  EXPECT_EQ(outcome.error, WSYNC_ERROR_NOT_CONNECTED);
}

TEST(WhttpSession, AbortAllEndsSessionsThatAreNotDone) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Silence()});
  ASSERT_TRUE(wsock_add_http(Post(server.Url(), "body")));
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(wsock_abort_all());
  const Outcome outcome = AwaitDone();
  ASSERT_TRUE(outcome.arrived);
  EXPECT_EQ(outcome.kind, WHTTP_FAILED);
  EXPECT_EQ(outcome.error, WSYNC_ERROR_ABORTED);
}

TEST(WhttpSession, ManySessionsAtOnceOnBothHosts) {
  LoopbackHttpServer server;
  server.SetHandler([](const qm::test::HttpRequestRecord& request) {
    return HttpReply::Syncml("echo " + request.body);
  });
  constexpr int kSessions = 12;
  std::vector<std::string> urls;
  for (int i = 0; i < kSessions; ++i) urls.push_back(server.Url("/s", i % 2));
  for (int i = 0; i < kSessions; ++i) {
    ASSERT_TRUE(wsock_add_http(Post(urls[i], "n" + std::to_string(i), i)));
  }
  std::vector<bool> seen(kSessions, false);
  for (int i = 0; i < kSessions; ++i) {
    const Outcome outcome = AwaitDone();
    ASSERT_TRUE(outcome.arrived);
    EXPECT_EQ(outcome.kind, WHTTP_OK);
    ASSERT_GE(outcome.value, 0);
    ASSERT_LT(outcome.value, kSessions);
    EXPECT_EQ(outcome.body, "echo n" + std::to_string(outcome.value));
    seen[outcome.value] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kSessions);
  int on_second_host = 0;
  for (const auto& request : server.Requests()) on_second_host += request.host;
  EXPECT_EQ(on_second_host, kSessions / 2);
}

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WHTTP_DONE) {
    auto* outcome = reinterpret_cast<Outcome*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    MSG copy{window, message, wParam, lParam, 0, {}};
    *outcome = Copy(copy);
    whttp_result_release(reinterpret_cast<whttp_result*>(lParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WhttpSession, AnOwnerWindowReceivesTheResult) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = RecordingProcedure;
  window_class.lpszClassName = u"WhttpSessionTestWindow";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND window = CreateWindowExW(0, u"WhttpSessionTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Outcome outcome;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&outcome));

  LoopbackHttpServer server;
  server.Script({HttpReply::Make(404, {{"Content-Type", "text/html"}}, "gone")});
  const std::string url = server.Url();
  whttp_add_request record = Post(url, "body");
  record.owner_window = window;
  record.owner_thread = 0;
  ASSERT_TRUE(wsock_add_http(record));
  MSG message;
  while (!outcome.arrived && qm::test::NextPostedMessage(&message)) DispatchMessageW(&message);
  ASSERT_TRUE(outcome.arrived);
  EXPECT_EQ(outcome.kind, WHTTP_OK);
  EXPECT_EQ(outcome.status, 404u);
  EXPECT_EQ(outcome.body, "gone");
  EXPECT_EQ(outcome.content_kind, WHTTP_CONTENT_HTML);
  DestroyWindow(window);
  UnregisterClassW(u"WhttpSessionTestWindow", nullptr);
}

}  // namespace

namespace {

TEST(SocketWorker, AWaitingSessionCostsNoPassesUntilSomethingHappens) {
  // Watching a waiting session's socket for writing would wake the worker
  // at once on every pass; only readiness and the time-out may wake it.
  const ScopedInactivityTimeout short_timeout(300);
  LoopbackHttpServer server;
  server.Script({HttpReply::Silence()});
  ASSERT_TRUE(wsock_add_http(Post(server.Url(), "body")));
  wSock_manager* manager = wSock_manager::get();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(server.WaitForRequests(1));
  const unsigned long before = manager->passes();
  const Outcome outcome = AwaitDone();
  ASSERT_TRUE(outcome.arrived);
  EXPECT_EQ(outcome.error, WSYNC_ERROR_TIMEOUT);
  EXPECT_LT(manager->passes() - before, 10u);
}

TEST(SocketWorkerDeathTest, TheWorkerIsShutDownAtProcessExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LoopbackHttpServer server;
        server.Script({HttpReply::Silence()});
        wsock_add_http(Post(server.Url(), "body"));
        server.WaitForRequests(1);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
