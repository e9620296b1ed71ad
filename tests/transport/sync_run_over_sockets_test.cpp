// Whole runs of the engine's session through the socket worker against a
// SyncML server scripted on the loopback HTTP server: the messages go over
// real sockets, the events arrive as posted messages on the owner's thread
// and the handle comes back with the final event.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "posted_messages.h"
#include "scripted_server.h"
#include "temp_dir.h"
#include "test_adapter.h"
#include "win32/thread.h"
#include "wsync_events.h"
#include "wsync_handle.h"
#include "wsync_handle_run.h"
#include "wsync_result_codes.h"

namespace {

using qm::test::HttpReply;
using qm::test::HttpRequestRecord;
using qm::test::LoopbackHttpServer;
using qm::test::server_item;
using qm::test::server_message;
using qm::test::sml_message;
using qm::test::test_adapter;

struct RunEvents {
  std::vector<WPARAM> events;
  LPARAM final_parameter = 0;
};

RunEvents AwaitRunEnd() {
  RunEvents seen;
  MSG message;
  while (qm::test::NextPostedMessage(&message)) {
    if (message.message != WM_WSYNC_EVENT) continue;
    seen.events.push_back(message.wParam);
    if (message.wParam == WSYNC_FINISH || message.wParam == WSYNC_ERROR) {
      seen.final_parameter = message.lParam;
      break;
    }
  }
  return seen;
}

HttpReply SyncmlReply(const server_message& message) {
  const std::vector<unsigned char> bytes = message.bytes();
  return HttpReply::Syncml(std::string(bytes.begin(), bytes.end()));
}

// The contacts store of a run: a change file from an earlier clean run
// that knew k1, and a store that now also holds k4.
class ContactsRun {
 public:
  explicit ContactsRun(const std::string& url) : url_(url) {
    qm::test::write_bytes(change_file(),
                          qm::test::change_file_bytes(1, 200, 0, 1690000000, {{"k1", 11}}));
    contacts.items = {{"k1", "BEGIN:VCARD\r\nN:One\r\nEND:VCARD", 11},
                      {"k4", "BEGIN:VCARD\r\nN:Four\r\nEND:VCARD", 41}};
    account_.user = "bob";
    account_.password = "secret";
    account_.auth_kind = 1;
    account_.server_url = url_.c_str();
    account_.device_id = qm::test::kDeviceId;
    path_ = change_file().string();
    store_.sync_mode = 200;
    store_.type_bit = 1;
    store_.remote_name = "./contacts-db";
    store_.change_file_path = path_.c_str();
    store_.adapter = &contacts;
  }

  // A configured handle for the run driver to hand over.
  wsync_handle* NewHandle() {
    auto* handle = new wsync_handle;
    EXPECT_TRUE(handle->configure(&account_, &store_));
    return handle;
  }
  std::filesystem::path change_file() const { return folder_ / "dbconf_cont.tws"; }

  test_adapter contacts;

 private:
  qm::test::TempDir folder_;
  std::string url_;
  std::string path_;
  wsync_account account_;
  wsync_db_config store_;
};

// A two-way server: accepts the credentials and the store, confirms the
// client's changes and sends one new card, confirms the Map and ends. Its
// first answer sends the rest of the run to `resp_uri` when one is given.
LoopbackHttpServer::Handler TwoWayServer(std::string resp_uri) {
  auto answered = std::make_shared<std::atomic<int>>(0);
  return [answered, resp_uri](const HttpRequestRecord& request) {
    const sml_message client(reinterpret_cast<const unsigned char*>(request.body.data()),
                             static_cast<std::uint32_t>(request.body.size()));
    switch ((*answered)++) {
      case 0: {
        server_message welcome(1);
        if (!resp_uri.empty()) welcome.resp_uri(resp_uri);
        return SyncmlReply(welcome.header_status(200)
                               .alert_status(1, 200, "./contacts-db", "contacts")
                               .alert(200, "contacts", "./contacts-db")
                               .final());
      }
      case 1:
        return SyncmlReply(qm::test::answer_to(client, 2)
                               .sync("contacts", "./contacts-db", 1)
                               .add(server_item("s-77", "", "BEGIN:VCARD\r\nN:Server\r\nEND:VCARD"))
                               .end_sync()
                               .final());
      default: {
        const auto maps = client.all("Map");
        return SyncmlReply(server_message(3)
                               .header_status(200)
                               .status("Map", maps.empty() ? "0" : maps[0]->at("CmdID"), 200,
                                       "contacts", "./contacts-db")
                               .final());
      }
    }
  };
}

TEST(SyncRunOverSockets, TwoWayRunEndsWithFinishAndTheHandle) {
  LoopbackHttpServer server;
  server.SetHandler(TwoWayServer(""));
  ContactsRun run(server.Url("/sync"));
  wsync_handle* handle = run.NewHandle();
  ASSERT_EQ(start_sync(nullptr, handle, 0), 0);
  const RunEvents seen = AwaitRunEnd();

  EXPECT_EQ(seen.events, (std::vector<WPARAM>{WSYNC_INIT, WSYNC_CREDED, WSYNC_DB_ACCEPTED,
                                              WSYNC_SEND, WSYNC_RECV, WSYNC_SERVER_COUNTS,
                                              WSYNC_LOCAL_COUNTS, WSYNC_FINISH}));
  ASSERT_EQ(seen.final_parameter, reinterpret_cast<LPARAM>(handle));
  EXPECT_EQ(handle->last_error(), 0u);
  delete handle;

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.connection, 0);
    EXPECT_EQ(request.header("Content-Type"), "application/vnd.syncml+wbxml");
  }
  EXPECT_EQ(run.contacts.applied(),
            (std::vector<std::string>{"add BEGIN:VCARD\r\nN:Server\r\nEND:VCARD"}));
  EXPECT_EQ(run.contacts.adds_confirmed, 1);
  EXPECT_EQ(run.contacts.server_adds_applied, 1);
  const std::string written = qm::test::read_bytes(run.change_file());
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written[3], 0) << "the run is recorded as complete";
  EXPECT_NE(written.find("new-1"), std::string::npos);
  EXPECT_NE(written.find("k4"), std::string::npos);
}

TEST(SyncRunOverSockets, RespUriMovesTheRestOfTheRunToAnotherHost) {
  LoopbackHttpServer server;
  server.SetHandler(TwoWayServer(server.Url("/sync/session-9", 1)));
  ContactsRun run(server.Url("/sync"));
  wsync_handle* handle = run.NewHandle();
  ASSERT_EQ(start_sync(nullptr, handle, 0), 0);
  const RunEvents seen = AwaitRunEnd();
  ASSERT_EQ(seen.final_parameter, reinterpret_cast<LPARAM>(handle));
  EXPECT_EQ(seen.events.back(), WSYNC_FINISH);
  EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), WSYNC_URL_REDIR), 1);
  delete handle;

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].host, 0);
  EXPECT_EQ(requests[0].target, "/sync");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].host, 1);
    EXPECT_EQ(requests[i].connection, 1);
    EXPECT_EQ(requests[i].target, "/sync/session-9");
    EXPECT_EQ(requests[i].header("Host"), "127.0.0.2:" + std::to_string(server.port(1)));
  }
}

TEST(SyncRunOverSockets, AnUnresolvableHostEndsTheRunBeforeAnyByteIsSent) {
  ContactsRun run("http://sync.no-such-host.invalid/sync");
  const std::string before = qm::test::read_bytes(run.change_file());
  wsync_handle* handle = run.NewHandle();
  ASSERT_EQ(start_sync(nullptr, handle, 0), 0);
  const RunEvents seen = AwaitRunEnd();
  EXPECT_EQ(seen.events, (std::vector<WPARAM>{WSYNC_INIT, WSYNC_ERROR}));
  ASSERT_EQ(seen.final_parameter, reinterpret_cast<LPARAM>(handle));
  EXPECT_EQ(handle->last_error(), WSYNC_ERROR_NOT_CONNECTED);
  delete handle;
  // Nothing changed on either side: the change file is as it was, and the
  // next run is the two-way run this one would have been.
  EXPECT_EQ(qm::test::read_bytes(run.change_file()), before);
}

TEST(SyncRunOverSockets, ABadUrlAtStartLeavesTheChangeFilesAlone) {
  ContactsRun run("http://ab/sync");
  const std::string before = qm::test::read_bytes(run.change_file());
  wsync_handle* handle = run.NewHandle();
  ASSERT_EQ(start_sync(nullptr, handle, 0), 0);
  const RunEvents seen = AwaitRunEnd();
  EXPECT_EQ(seen.events, (std::vector<WPARAM>{WSYNC_ERROR}));
  ASSERT_EQ(seen.final_parameter, reinterpret_cast<LPARAM>(handle));
  EXPECT_EQ(handle->last_error(), WSYNC_ERROR_BAD_URL);
  delete handle;
  EXPECT_EQ(qm::test::read_bytes(run.change_file()), before);
  EXPECT_TRUE(run.contacts.calls.empty());
}

TEST(SyncRunOverSockets, ARespUriThatCannotBeParsedEndsTheRunWithBadUrl) {
  LoopbackHttpServer server;
  server.SetHandler(TwoWayServer("http://xy/sync"));
  ContactsRun run(server.Url("/sync"));
  wsync_handle* handle = run.NewHandle();
  ASSERT_EQ(start_sync(nullptr, handle, 0), 0);
  const RunEvents seen = AwaitRunEnd();
  EXPECT_EQ(seen.events.back(), WSYNC_ERROR);
  ASSERT_EQ(seen.final_parameter, reinterpret_cast<LPARAM>(handle));
  EXPECT_EQ(handle->last_error(), WSYNC_ERROR_BAD_URL);
  delete handle;
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
