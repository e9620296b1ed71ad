// The HTTP exchanges of a run through the socket worker against the
// loopback server: connections kept and renewed, redirects, the failures
// and their codes, the events on the owner's thread.

#include "wsync_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "posted_messages.h"
#include "scripted_run.h"
#include "temp_dir.h"
#include "win32/thread.h"
#include "win32/window.h"
#include "wsock_manager.h"
#include "wsync_events.h"
#include "wsync_result_codes.h"

namespace {

using qm::test::HttpReply;
using qm::test::HttpRequestRecord;
using qm::test::LoopbackHttpServer;
using qm::test::ScriptedRun;

struct RunEnd {
  bool ended = false;
  WPARAM event = 0;
  LPARAM parameter = 0;
  std::vector<WPARAM> events;  // every WM_WSYNC_EVENT in order, the final one too
};

RunEnd AwaitRunEnd() {
  RunEnd end;
  MSG message;
  while (qm::test::NextPostedMessage(&message)) {
    if (message.message != WM_WSYNC_EVENT) continue;
    end.events.push_back(message.wParam);
    if (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR) {
      end.ended = true;
      end.event = message.wParam;
      end.parameter = message.lParam;
      break;
    }
  }
  return end;
}

RunEnd RunThroughWorker(ScriptedRun& run) {
  if (wsock_start_run(nullptr, &run, false, 0) != 0) return {};
  return AwaitRunEnd();
}

class ScopedInactivityTimeout {
 public:
  explicit ScopedInactivityTimeout(DWORD milliseconds) {
    wsock_set_inactivity_timeout(milliseconds);
  }
  ~ScopedInactivityTimeout() { wsock_set_inactivity_timeout(60000); }
};

HttpReply NumberedReplies(const HttpRequestRecord& request) {
  return HttpReply::Syncml("reply to " + request.body);
}

std::vector<std::string> Bodies(const std::vector<HttpRequestRecord>& requests) {
  std::vector<std::string> bodies;
  for (const auto& request : requests) bodies.push_back(request.body);
  return bodies;
}

TEST(WsyncSession, KeepsOneConnectionForTheWholeRun) {
  LoopbackHttpServer server;
  server.SetHandler(NumberedReplies);
  ScriptedRun run(server.Url("/sync"), {"m0", "m1", std::string(5000, 'w')});
  const RunEnd end = RunThroughWorker(run);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.event, WSYNC_FINISH);
  EXPECT_EQ(end.parameter, reinterpret_cast<LPARAM>(&run));
  EXPECT_EQ(end.events, (std::vector<WPARAM>{WSYNC_INIT, WSYNC_SEND, WSYNC_FINISH}));
  EXPECT_EQ(run.received, (std::vector<std::string>{"reply to m0", "reply to m1",
                                                    "reply to " + std::string(5000, 'w')}));
  EXPECT_EQ(run.begun, 1);
  EXPECT_EQ(run.ended, 1);
  EXPECT_TRUE(run.status_set_before_begin);
  EXPECT_EQ(run.transport_error, 0u);
  EXPECT_FALSE(run.discarded);
  const auto requests = server.Requests();
  EXPECT_EQ(Bodies(requests), (std::vector<std::string>{"m0", "m1", std::string(5000, 'w')}));
  for (const auto& request : requests) EXPECT_EQ(request.connection, 0);
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST(WsyncSession, RequestHeadOfARealExchangeHeaderByHeader) {
  LoopbackHttpServer server;
  server.SetHandler(NumberedReplies);
  ScriptedRun run(server.Url("/sync"), {"first message"});
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_FINISH);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequestRecord& request = requests[0];
  EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "POST /sync HTTP/1.1");
  using Header = std::pair<std::string, std::string>;
  const std::vector<Header> expected = {
      {"Cache-Control", "private"},
      {"Connection", "keep-alive"},
      {"User-Agent", "Nokia SyncML HTTP Client"},
      {"Accept", "application/vnd.syncml+wbxml, */*"},
      {"Accept-Language", "en"},
      {"Accept-Charset", "utf-8"},
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"Content-Type", "application/vnd.syncml+wbxml"},
      {"Content-Length", "13"},
  };
  EXPECT_EQ(request.headers, expected);
  EXPECT_EQ(request.head,
            "POST /sync HTTP/1.1\r\n"
            "Cache-Control: private\r\n"
            "Connection: keep-alive\r\n"
            "User-Agent: Nokia SyncML HTTP Client\r\n"
            "Accept: application/vnd.syncml+wbxml, */*\r\n"
            "Accept-Language: en\r\n"
            "Accept-Charset: utf-8\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "Content-Type: application/vnd.syncml+wbxml\r\n"
                "Content-Length: 13\r\n"
                "\r\n");
  EXPECT_EQ(request.body, "first message");
}

TEST(WsyncSession, ConnectionCloseSendsTheNextMessageOnANewConnection) {
  LoopbackHttpServer server;
  HttpReply closing = HttpReply::Syncml("a", {{"Connection", "close"}});
  closing.close = true;
  server.Script({closing, HttpReply::Syncml("b")});
  ScriptedRun run(server.Url(), {"m0", "m1"});
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_FINISH);
  EXPECT_EQ(run.received, (std::vector<std::string>{"a", "b"}));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection, 0);
  EXPECT_EQ(requests[1].connection, 1);
}

TEST(WsyncSession, RespUriToAnotherHostReconnectsAndToTheSameHostKeepsTheConnection) {
  LoopbackHttpServer server;
  server.SetHandler(NumberedReplies);
  ScriptedRun run(server.Url("/sync", 0), {"m0", "m1", "m2"});
  run.RedirectAfter(0, server.Url("/moved", 1));
  run.RedirectAfter(1, server.Url("/moved/again?id=7", 1));
  const RunEnd end = RunThroughWorker(run);
  ASSERT_EQ(end.event, WSYNC_FINISH);
  EXPECT_EQ(std::count(end.events.begin(), end.events.end(), WSYNC_URL_REDIR), 2);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].host, 0);
  EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port(0)));
  EXPECT_EQ(requests[1].host, 1);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[1].target, "/moved");
  EXPECT_EQ(requests[1].header("Host"), "127.0.0.2:" + std::to_string(server.port(1)));
  EXPECT_EQ(requests[2].connection, 1);
  EXPECT_EQ(requests[2].target, "/moved/again?id=7");
  EXPECT_EQ(requests[2].header("Host"), "127.0.0.2:" + std::to_string(server.port(1)));
}

TEST(WsyncSession, A100HeadAndChunkedBodiesReachTheRunWhole) {
  LoopbackHttpServer server;
  const HttpReply syncml = HttpReply::Syncml("after continue");
  server.Script({HttpReply::Raw("HTTP/1.1 100 Continue\r\n\r\n" + syncml.bytes),
                 HttpReply::Chunked(200, {{"Content-Type", "application/vnd.syncml+wbxml"}},
                                    {"first ", std::string(3000, 's'), " last"})});
  ScriptedRun run(server.Url(), {"m0", "m1"});
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_FINISH);
  EXPECT_EQ(run.received, (std::vector<std::string>{"after continue",
                                                    "first " + std::string(3000, 's') + " last"}));
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

struct FailureCase {
  const char* name;
  std::vector<HttpReply> script;
  std::string url;  // empty: the server's
  std::uint32_t error;
  std::size_t requests;
  int begun;
};

TEST(WsyncSession, TransportFailuresEndTheRunWithTheirCodes) {
  const ScopedInactivityTimeout short_timeout(300);
  HttpReply cut = HttpReply::Syncml(std::string(200, 'x'));
  cut.close_after = cut.bytes.size() - 100;
  const std::vector<FailureCase> cases = {
      {"two-character host", {}, "http://ab:8080/sync", WSYNC_ERROR_BAD_URL, 0, 0},
      {"unresolvable host",
       {},
       "http://no-such-host.invalid/sync",
       WSYNC_ERROR_NOT_CONNECTED,
       0,
       1},
      {"silence", {HttpReply::Silence()}, "", WSYNC_ERROR_TIMEOUT, 1, 1},
      {"Content-Length 17409",
       {HttpReply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.syncml+wbxml\r\n"
                       "Content-Length: 17409\r\n\r\n")},
       "",
       WSYNC_ERROR_NOT_HTTP,
       1,
       1},
      {"non-hex chunk size",
       {HttpReply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.syncml+wbxml\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n10;x\r\n")},
       "",
       WSYNC_ERROR_NOT_HTTP,
       1,
       1},
      {"status 404",
       {HttpReply::Make(404, {{"Content-Type", "application/vnd.syncml+wbxml"}}, "")},
       "",
       WSYNC_ERROR_HTTP_STATUS,
       1,
       1},
      {"peer closes mid-response", {cut}, "", WSYNC_ERROR_CONNECTION_RESET, 1, 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.Script(c.script);
    ScriptedRun run(c.url.empty() ? server.Url() : c.url, {"m0", "m1"});
    const RunEnd end = RunThroughWorker(run);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.event, WSYNC_ERROR);
    EXPECT_EQ(end.parameter, reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ(run.transport_error, c.error);
    EXPECT_EQ(run.last_error(), c.error);
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_EQ(run.begun, c.begun);
    EXPECT_EQ(run.ended, c.begun);
    EXPECT_TRUE(run.received.empty());
  }
}

TEST(WsyncSession, AReplyThatIsNotSyncmlIsSentAgainAtMostThreeTimes) {
  LoopbackHttpServer server;
  const HttpReply html = HttpReply::Make(200, {{"Content-Type", "text/html"}}, "<html/>");
  server.Script({html, html, html, html, HttpReply::Syncml("never")});
  ScriptedRun run(server.Url(), {"m0"});
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_ERROR);
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_HTTP_STATUS);
  EXPECT_EQ(Bodies(server.Requests()), (std::vector<std::string>(4, "m0")));
  EXPECT_TRUE(run.received.empty());
}

TEST(WsyncSession, ResendsOfOneMessageDoNotCountAgainstTheNext) {
  LoopbackHttpServer server;
  const HttpReply plain = HttpReply::Make(200, {{"Content-Type", "text/plain"}}, "busy");
  HttpReply plain_closing = HttpReply::Make(200, {{"Connection", "close"}}, "busy");
  plain_closing.close = true;
  server.Script({plain, plain, plain, HttpReply::Syncml("r0"), plain_closing, plain, plain,
                 HttpReply::Syncml("r1")});
  ScriptedRun run(server.Url(), {"m0", "m1"});
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_FINISH);
  EXPECT_EQ(run.received, (std::vector<std::string>{"r0", "r1"}));
  const auto requests = server.Requests();
  EXPECT_EQ(Bodies(requests),
            (std::vector<std::string>{"m0", "m0", "m0", "m0", "m1", "m1", "m1", "m1"}));
  // The reply without keep-alive made the resend take a new connection.
  EXPECT_EQ(requests[4].connection, 0);
  EXPECT_EQ(requests[5].connection, 1);
}

TEST(WsyncSession, ARespUriThatCannotBeParsedIsABadUrl) {
  LoopbackHttpServer server;
  server.SetHandler(NumberedReplies);
  ScriptedRun run(server.Url(), {"m0", "m1"});
  run.RedirectAfter(0, "http://xy/sync");
  ASSERT_EQ(RunThroughWorker(run).event, WSYNC_ERROR);
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_BAD_URL);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(run.ended, 1);
}

TEST(WsyncSession, EngineFailuresEndTheRunWithoutATransportCode) {
  {
    LoopbackHttpServer server;
    server.SetHandler(NumberedReplies);
    ScriptedRun run(server.Url(), {"m0", "m1"});
    run.EndWithError(WSYNC_ERROR_PROTOCOL);
    const RunEnd end = RunThroughWorker(run);
    EXPECT_EQ(end.event, WSYNC_ERROR);
    EXPECT_EQ(run.transport_error, 0u);
    EXPECT_EQ(run.last_error(), WSYNC_ERROR_PROTOCOL);
    EXPECT_EQ(run.received.size(), 2u);
    EXPECT_EQ(run.ended, 1);
  }
  {
    LoopbackHttpServer server;
    ScriptedRun run(server.Url(), {"m0"});
    run.FailBegin(WSYNC_ERROR_INTERNAL);
    const RunEnd end = RunThroughWorker(run);
    EXPECT_EQ(end.event, WSYNC_ERROR);
    EXPECT_EQ(end.events, (std::vector<WPARAM>{WSYNC_INIT, WSYNC_ERROR}));
    EXPECT_EQ(run.transport_error, 0u);
    EXPECT_EQ(run.last_error(), WSYNC_ERROR_INTERNAL);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(run.ended, 1);
  }
  {
    // Only codes with a category fail the run; a detail alone does not.
    LoopbackHttpServer server;
    server.SetHandler(NumberedReplies);
    ScriptedRun run(server.Url(), {"m0"});
    run.EndWithError(0x0012);
    EXPECT_EQ(RunThroughWorker(run).event, WSYNC_FINISH);
  }
}

TEST(WsyncSession, AbortAllEndsTheRun) {
  LoopbackHttpServer server;
  server.Script({HttpReply::Silence()});
  ScriptedRun run(server.Url(), {"m0"});
  ASSERT_EQ(wsock_start_run(nullptr, &run, false, 0), 0);
  ASSERT_TRUE(server.WaitForRequests(1));
  ASSERT_TRUE(wsock_abort_all());
  const RunEnd end = AwaitRunEnd();
  EXPECT_EQ(end.event, WSYNC_ERROR);
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_ABORTED);
}

struct WindowEvents {
  std::vector<WPARAM> events;
  LPARAM final_parameter = 0;
  DWORD thread = 0;
};

LRESULT CALLBACK EventWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WSYNC_EVENT) {
    auto* seen = reinterpret_cast<WindowEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    seen->events.push_back(wParam);
    seen->thread = GetCurrentThreadId();
    if (wParam == WSYNC_FINISH || wParam == WSYNC_ERROR) seen->final_parameter = lParam;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WsyncSession, EventsReachTheOwnerWindowInOrder) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = EventWindow;
  window_class.lpszClassName = u"WsyncSessionTestWindow";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND window = CreateWindowExW(0, u"WsyncSessionTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  WindowEvents seen;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));

  LoopbackHttpServer server;
  server.SetHandler(NumberedReplies);
  auto* run = new ScriptedRun(server.Url(), {"m0", "m1"});
  run->RedirectAfter(0, server.Url("/again"));
  // The session owns the run object; the final event still points to it
  // until the session is deleted, so only its address is compared.
  const LPARAM address = reinterpret_cast<LPARAM>(run);
  ASSERT_EQ(wsock_start_run(window, run, true, 0), 0);
  MSG message;
  while (seen.final_parameter == 0 && qm::test::NextPostedMessage(&message)) {
    DispatchMessageW(&message);
  }
  EXPECT_EQ(seen.events,
            (std::vector<WPARAM>{WSYNC_INIT, WSYNC_SEND, WSYNC_URL_REDIR, WSYNC_FINISH}));
  EXPECT_EQ(seen.final_parameter, address);
  EXPECT_EQ(seen.thread, GetCurrentThreadId());
  DestroyWindow(window);
  UnregisterClassW(u"WsyncSessionTestWindow", nullptr);
}

TEST(WsyncSession, AFinalEventNobodyCanReceiveDiscardsTheRun) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = u"WsyncSessionGoneWindow";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND window = CreateWindowExW(0, u"WsyncSessionGoneWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  LoopbackHttpServer server;
  server.Script({HttpReply::Silence()});
  ScriptedRun run(server.Url(), {"m0"});
  ASSERT_EQ(wsock_start_run(window, &run, false, 0), 0);
  ASSERT_TRUE(server.WaitForRequests(1));
  DestroyWindow(window);
  UnregisterClassW(u"WsyncSessionGoneWindow", nullptr);
  ASSERT_TRUE(wsock_abort_all());
  // The worker takes the abort and finishes the run in its next pass; a
  // second command is taken only after that pass.
  ASSERT_TRUE(wsock_abort_all());
  EXPECT_EQ(run.ended, 1);
  EXPECT_TRUE(run.discarded);
}

}  // namespace
