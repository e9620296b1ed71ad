// A run's socket session driven step by step on the test thread, the way
// the worker drives it, to show what happens at each send and each read.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "loopback_http_server.h"
#include "posted_messages.h"
#include "scripted_run.h"
#include "temp_dir.h"
#include "win32/thread.h"
#include "wsock_manager.h"
#include "wsync_events.h"
#include "wsync_result_codes.h"
#include "wsync_session.h"

namespace {

using qm::test::HttpReply;
using qm::test::LoopbackHttpServer;
using qm::test::ScriptedRun;

wsync_add_request RecordFor(ScriptedRun& run) {
  wsync_add_request record;
  record.owner_thread = GetCurrentThreadId();
  record.run = &run;
  return record;
}

bool AwaitWritable(wSync_session& session) {
  pollfd watched{*session.socket(), POLLOUT, 0};
  return ::poll(&watched, 1, 10000) == 1 && (watched.revents & POLLOUT);
}

const std::string kSyncmlReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.syncml+wbxml\r\nContent-Length: 2\r\n\r\nok";

void Feed(wSync_session& session, const std::string& bytes) {
  session.on_readable(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()));
}

// Connects and sends the first message; the session then waits for the
// response.
void SendFirstMessage(wSync_session& session) {
  session.connect();
  ASSERT_EQ(session.state(), HTTP_CONNECTED);
  ASSERT_TRUE(AwaitWritable(session));
  session.on_writable();
  ASSERT_EQ(session.state(), HTTP_SENT);
  session.on_writable();
  ASSERT_EQ(session.state(), HTTP_WAITING);
}

TEST(WsyncSessionDrive, ASendErrorEndsTheRunWithConnectionReset) {
  LoopbackHttpServer server;
  ScriptedRun run(server.Url(), {"m0"});
  wSync_session session(RecordFor(run));
  session.connect();
  ASSERT_EQ(session.state(), HTTP_CONNECTED);
  ASSERT_TRUE(AwaitWritable(session));
  ASSERT_EQ(::shutdown(*session.socket(), SHUT_WR), 0);
  session.on_writable();
  EXPECT_EQ(session.state(), HTTP_FAILED);
  EXPECT_TRUE(session.is_done());
  session.finish();
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_CONNECTION_RESET);
}

TEST(WsyncSessionDrive, ASendErrorOnAKeptConnectionReconnectsAndSendsAgain) {
  LoopbackHttpServer server;
  ScriptedRun run(server.Url(), {"m0", "m1"});
  wSync_session session(RecordFor(run));
  SendFirstMessage(session);
  Feed(session, kSyncmlReply);
  ASSERT_EQ(session.state(), HTTP_RESEND);
  ASSERT_TRUE(AwaitWritable(session));
  ASSERT_EQ(::shutdown(*session.socket(), SHUT_WR), 0);
  session.on_writable();
  EXPECT_EQ(session.state(), HTTP_UNCONNECTED);
  EXPECT_TRUE(session.is_idle());
  EXPECT_EQ(*session.socket(), -1);
  // The next pass connects anew and the message goes out on the new
  // connection.
  SendFirstMessage(session);
  ASSERT_TRUE(server.WaitForRequests(2));
  const auto requests = server.Requests();
  EXPECT_EQ(requests[1].body, "m1");
  EXPECT_EQ(requests[1].connection, 1);
}

TEST(WsyncSessionDrive, ThePeerClosingAKeptConnectionBeforeTheNextMessageReconnects) {
  LoopbackHttpServer server;
  ScriptedRun run(server.Url(), {"m0", "m1"});
  wSync_session session(RecordFor(run));
  SendFirstMessage(session);
  Feed(session, kSyncmlReply);
  ASSERT_EQ(session.state(), HTTP_RESEND);
  session.on_peer_closed();
  EXPECT_EQ(session.state(), HTTP_UNCONNECTED);
  EXPECT_FALSE(session.is_done());
}

TEST(WsyncSessionDrive, ThePeerClosingWhileWaitingEndsTheRun) {
  LoopbackHttpServer server;
  ScriptedRun run(server.Url(), {"m0"});
  wSync_session session(RecordFor(run));
  SendFirstMessage(session);
  Feed(session, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  session.on_peer_closed();
  EXPECT_EQ(session.state(), HTTP_FAILED);
  session.finish();
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_CONNECTION_RESET);
}

TEST(WsyncSessionDrive, OnlyBytesThatMovedCountAsActivity) {
  qm::platform::ManualClock clock(0, 1000);
  qm::platform::ScopedClock installed(clock);
  LoopbackHttpServer server;
  ScriptedRun run(server.Url(), {"m0"});
  wSync_session session(RecordFor(run));
  session.connect();
  session.touch(GetTickCount());
  ASSERT_TRUE(AwaitWritable(session));
  clock.advance(39000);   // tick 40000
  session.on_writable();  // the request goes out: activity
  ASSERT_EQ(session.state(), HTTP_SENT);
  EXPECT_FALSE(session.timed_out(40000 + 60000));
  EXPECT_TRUE(session.timed_out(40000 + 60001));
  clock.advance(50000);   // tick 90000
  session.on_writable();  // to waiting: nothing moved
  ASSERT_EQ(session.state(), HTTP_WAITING);
  EXPECT_TRUE(session.timed_out(40000 + 60001));
  session.on_timeout();
  EXPECT_EQ(session.state(), HTTP_FAILED);
  session.finish();
  EXPECT_EQ(run.transport_error, WSYNC_ERROR_TIMEOUT);
}

class ScopedDebugInFolder {
 public:
  explicit ScopedDebugInFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    setenv("QM_SYNC_DEBUG", "1", 1);
    std::filesystem::current_path(folder);
  }
  ~ScopedDebugInFolder() {
    std::filesystem::current_path(previous_);
    unsetenv("QM_SYNC_DEBUG");
  }

 private:
  std::filesystem::path previous_;
};

TEST(WsyncSessionDump, EverySendAndEveryReceivedBlockIsDumpedWithItsLength) {
  qm::test::TempDir dir;
  LoopbackHttpServer server;
  server.Script({HttpReply::Syncml("first reply"), HttpReply::Syncml("second reply")});
  ScriptedRun run(server.Url(), {"m0", "m1"});
  {
    const ScopedDebugInFolder debug(dir.path());
    ASSERT_EQ(wsock_start_run(nullptr, &run, false, 0), 0);
    MSG message;
    while (qm::test::NextPostedMessage(&message)) {
      if (message.message == WM_WSYNC_EVENT && message.wParam == WSYNC_FINISH) break;
    }
  }
  ASSERT_EQ(run.received.size(), 2u);
  const auto path = dir / "socketdebug.wsml";
  std::ifstream in(path, std::ios::binary);
  const std::string dump((std::istreambuf_iterator<char>(in)), {});
  // Requests and replies alternate, so the records put together are the
  // whole conversation in order.
  std::string conversation;
  std::size_t records = 0;
  for (std::size_t at = 0; at < dump.size();) {
    ASSERT_LE(at + 4, dump.size());
    const auto byte = [&](std::size_t i) {
      return static_cast<std::size_t>(static_cast<unsigned char>(dump[at + i]));
    };
    const std::size_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    ASSERT_GT(length, 0u);
    ASSERT_LE(at + 4 + length, dump.size());
    conversation += dump.substr(at + 4, length);
    at += 4 + length;
    ++records;
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GE(records, 4u);
  EXPECT_EQ(conversation, requests[0].head + requests[0].body +
                              HttpReply::Syncml("first reply").bytes + requests[1].head +
                              requests[1].body + HttpReply::Syncml("second reply").bytes);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WsyncSessionDump, NoDumpUnlessDebuggingIsOn) {
  qm::test::TempDir dir;
  LoopbackHttpServer server;
  server.Script({HttpReply::Syncml("reply")});
  ScriptedRun run(server.Url(), {"m0"});
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ASSERT_EQ(wsock_start_run(nullptr, &run, false, 0), 0);
  MSG message;
  bool finished = false;
  while (!finished && qm::test::NextPostedMessage(&message)) {
    finished = message.message == WM_WSYNC_EVENT && message.wParam == WSYNC_FINISH;
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(std::filesystem::exists(dir / "socketdebug.wsml"));
}

}  // namespace
