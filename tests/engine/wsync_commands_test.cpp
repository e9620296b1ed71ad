// The server's header, commands and statuses outside a Sync, decode
// failures, the bound on runs that make no progress, the end of a run with
// its change files, and the debug dump.

#include <gtest/gtest.h>

#include <cstdlib>

#include "devinf.h"
#include "scripted_server.h"
#include "wbxml_writer.h"
#include "win32/thread.h"
#include "wsync_protocol.h"
#include "wsync_result_codes.h"

namespace {

using namespace qm::test;

class CommandsTest : public ::testing::Test {
 protected:
  test_adapter& start(std::uint32_t mode = 201) {
    test_adapter& adapter = run_.store(1, mode, "cont");
    EXPECT_TRUE(run_.configure());
    run_.begin();
    return adapter;
  }
  qm::platform::ManualClock clock_{1700000000000LL};
  qm::platform::ScopedClock installed_{clock_};
  scripted_run run_;
};

TEST_F(CommandsTest, AHeaderWithNoRespEndsTheRunWithoutAReply) {
  start();
  EXPECT_FALSE(run_.respond(run_.welcome().no_resp()));
  EXPECT_EQ(run_.handle.state(), wsync_state::DONE);
  EXPECT_EQ(run_.handle.last_error(), 0u);
  EXPECT_FALSE(run_.status.has("auth_accepted"));
  run_.end();
  EXPECT_EQ(read_bytes(run_.change_file(1)).substr(0, 4), std::string("\x02\x01\xC9\x00", 4));
}

TEST_F(CommandsTest, ServerAlertsSetTheModeOrAreRefused) {
  start(200);
  const sml_message reply = run_.reply(server_message(1)
                                           .header_status(200)
                                           .alert(203, "contacts", "cont")
                                           .alert(200, "calendar", "cal")
                                           .alert(200, "contacts", "cont", true)
                                           .final());
  EXPECT_EQ(run_.handle.database(0)->sync_mode, 200u);
  const std::vector<const sml_node*> statuses = reply.all("Status");
  ASSERT_EQ(statuses.size(), 3u);  // none for the Alert with NoResp
  EXPECT_EQ(statuses[1]->at("Cmd"), "Alert");
  EXPECT_EQ(statuses[1]->at("CmdRef"), "2");
  EXPECT_EQ(statuses[1]->at("Data"), "200");
  EXPECT_EQ(statuses[2]->at("CmdRef"), "3");
  EXPECT_EQ(statuses[2]->at("TargetRef"), "calendar");
  EXPECT_EQ(statuses[2]->at("Data"), "500");
  // Once the changes are under way an Alert changes nothing.
  run_.reply(server_message(2).header_status(200).alert(205, "contacts", "cont"));
  EXPECT_EQ(run_.handle.database(0)->sync_mode, 200u);
}

TEST_F(CommandsTest, StatusesOfTheStoresAlerts) {
  run_.store(1, 201, "cont");
  run_.store(64, 201, "task");
  run_.store(128, 201, "notes");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  run_.reply(server_message(1)
                 .header_status(200)
                 .alert_status(1, 200, "cont", "contacts")
                 .alert_status(2, 508, "task", "tasks")
                 .alert_status(3, 200, "notes", "notes")
                 .alert(201, "contacts", "cont")
                 .alert(201, "tasks", "task")
                 .alert(201, "notes", "notes")
                 .final());
  EXPECT_EQ(run_.status.only({"db_", "refresh"}),
            (std::vector<std::string>{"db_accepted 1", "refresh_required 64", "db_accepted 0"}));

  scripted_run refused;
  refused.store(1, 201, "cont");
  ASSERT_TRUE(refused.configure());
  refused.begin();
  EXPECT_FALSE(refused.respond(
      server_message(1).header_status(200).alert_status(1, 404, "cont", "contacts").final()));
  EXPECT_EQ(refused.handle.last_error(), WSYNC_ERROR_ALERT_REFUSED);
  EXPECT_TRUE(refused.status.has("db_refused 1"));
}

TEST_F(CommandsTest, GetPutAndResultsAreAnswered) {
  start();
  const sml_message reply =
      run_.reply(run_.welcome().get_devinf().put_devinf().raw([](syncml_doc& d) {
        d.open(sml_tag::Results).text(sml_tag::CmdID, "9").empty(sml_tag::NoResp).end();
      }));
  std::vector<std::string> answered;
  for (const sml_node* status : reply.all("Status")) {
    answered.push_back(status->at("Cmd") + " " + status->at("CmdRef") + " " + status->at("Data"));
  }
  // No Status for the Results that carries NoResp.
  EXPECT_EQ(answered,
            (std::vector<std::string>{"SyncHdr 0 200", "Alert 3 200", "Get 4 200", "Put 5 200"}));
  EXPECT_EQ(reply.all("Status")[2]->at("TargetRef"), "./devinf11");
  // The Get is answered with the device information of contacts, events
  // and messages, whatever stores the run has.
  ASSERT_EQ(reply.all("Results").size(), 1u);
  const sml_node& results = *reply.all("Results")[0];
  EXPECT_EQ(results.at("MsgRef"), "1");
  EXPECT_EQ(results.at("CmdRef"), "4");
  EXPECT_EQ(results.at("TargetRef"), "./devinf11");
  EXPECT_EQ(results.at("Item/Source/LocURI"), "./devinf11");
  wsync_buffer document;
  ASSERT_EQ(wsync_build_devinf(document, 7, kDeviceId), 0);
  EXPECT_EQ(results.at("Item/Data"),
            std::string(reinterpret_cast<const char*>(document.data), document.length));
}

TEST_F(CommandsTest, TwoAddsRefusedAsDeviceFullAreToldOnce) {
  test_adapter& contacts = start();
  contacts.items = {{"a", "1", 1}, {"b", "2", 2}, {"c", "3", 3}};
  const sml_message sent = run_.reply(run_.welcome());
  run_.reply(server_message(2)
                 .header_status(200)
                 .status("Add", cmd_id_of(sent, "a"), 420, "a")
                 .status("Add", cmd_id_of(sent, "b"), 420, "b")
                 .status("Add", cmd_id_of(sent, "c"), 201, "c")
                 .sync("contacts", "cont", 0)
                 .end_sync()
                 .final());
  EXPECT_EQ(run_.status.count("device_full"), 1u);
  EXPECT_EQ(
      run_.status.only({"device_full", "server_db_change"}),
      (std::vector<std::string>{"device_full 1", "server_db_change 1 add a 420",
                                "server_db_change 1 add b 420", "server_db_change 1 add c 201"}));
  EXPECT_EQ(contacts.client_failed, 2);
  EXPECT_FALSE(run_.respond(server_message(3).header_status(200).final()));
  run_.end();
  EXPECT_EQ(read_bytes(run_.change_file(1)), change_file_bytes(1, 201, 0, 1700000000, {{"c", 3}}));
}

TEST_F(CommandsTest, MessagesThatCannotBeDecodedEndTheRun) {
  const server_message good = server_message(1).header_status(200).final();
  std::vector<unsigned char> version4 = good.bytes();
  version4[0] = 0x04;
  std::vector<unsigned char> latin1 = good.bytes();
  latin1[3] = 0x04;  // charset ISO-8859-1, after the two-byte public id
  std::vector<unsigned char> trailing = good.bytes();
  trailing.push_back(0x00);
  wsync_builder no_header_builder;
  syncml_doc no_header(no_header_builder);
  no_header.header()
      .open(sml_tag::SyncML)
      .open(sml_tag::SyncBody)
      .empty(sml_tag::Final)
      .end()
      .end();
  const std::vector<unsigned char> headless(
      no_header_builder.output.data,
      no_header_builder.output.data + no_header_builder.output.length);
  struct Case {
    const char* label;
    std::vector<unsigned char> bytes;
    std::uint32_t error;
  };
  for (const Case& c : {Case{"version", version4, WSYNC_ERROR_BAD_VERSION},
                        Case{"charset", latin1, WSYNC_ERROR_BAD_CHARSET},
                        Case{"trailing", trailing, WSYNC_ERROR_DECODE},
                        Case{"no header", headless, WSYNC_ERROR_DECODE}}) {
    SCOPED_TRACE(c.label);
    scripted_run run;
    run.store(1, 201, "cont");
    ASSERT_TRUE(run.configure());
    run.begin();
    EXPECT_FALSE(run.respond_bytes(c.bytes));
    EXPECT_EQ(run.handle.state(), wsync_state::FAILED);
    EXPECT_EQ(run.handle.last_error(), c.error);
    EXPECT_TRUE(run.status.has("decode_failed"));
  }
}

TEST_F(CommandsTest, TheHeaderStatusAfterAuthenticationOnlyCountsWhenItRefuses) {
  test_adapter& contacts = start();
  contacts.items = {{"a", std::string(40000, 'x'), 1}};
  const sml_message sent = run_.reply(run_.welcome());
  ASSERT_FALSE(sent.has_final());
  run_.reply(answer_to(sent, 2));  // 200 for the header again: nothing changes
  EXPECT_EQ(run_.handle.state(), wsync_state::SENDING);
  EXPECT_FALSE(run_.respond(server_message(3).header_status(401).final()));
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_AUTH_REFUSED);
}

TEST_F(CommandsTest, ARunThatMakesNoProgressEnds) {
  start();
  run_.reply(run_.welcome());
  run_.reply(server_message(2).header_status(200));  // SENT to CLOSING
  std::uint32_t messages = 0;
  while (run_.respond(server_message(3 + messages).header_status(200))) ++messages;
  EXPECT_EQ(messages + 1, wsync_protocol::kMaxIdleMessages);
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_PROTOCOL);
}

TEST_F(CommandsTest, AFailedRunMarksItsFilesAndTheNextRunIsSlow) {
  run_.write_change_file(1, 1600000000, {{"k1", 1}, {"k2", 2}});
  test_adapter& contacts = run_.store(1, 200, "cont");
  contacts.items = {{"k1", "one", 1}, {"k2", "two", 2}, {"k3", "three", 3}};
  ASSERT_TRUE(run_.configure());
  run_.begin();
  run_.reply(run_.welcome());
  // The connection drops before the server answers: the socket session
  // ends the run with its transport code.
  run_.handle.set_last_error(0xBC06);
  run_.end();
  // Verified so far: the unchanged items; the new one waits for an answer.
  EXPECT_EQ(read_bytes(run_.change_file(1)),
            change_file_bytes(1, 200, 1, 1700000000, {{"k1", 1}, {"k2", 2}}));

  scripted_run next;
  next.store(1, 200, "cont");
  // Same folder, same file.
  write_bytes(next.change_file(1), read_bytes(run_.change_file(1)));
  ASSERT_TRUE(next.configure());
  const sml_message first = next.begin();
  EXPECT_EQ(first.all("Alert")[0]->at("Data"), "201");
  EXPECT_EQ(next.status.calls.front(), "slow_sync 1");
}

TEST_F(CommandsTest, TheDebugDumpHoldsEveryMessageOwnerOnly) {
  const TempDir folder;
  const std::string dump = (folder / "debug.wbxml").string();
  {
    scripted_run quiet;
    quiet.store(1, 201, "cont");
    quiet.handle.set_debug_file_name(dump);
    ASSERT_TRUE(quiet.configure());
    quiet.begin();
    EXPECT_FALSE(std::filesystem::exists(dump));
  }
  scripted_run run;
  run.store(1, 201, "cont");
  run.handle.set_debug_file_name(dump);
  ASSERT_TRUE(run.configure());
  setenv("QM_SYNC_DEBUG", "1", 1);
  const sml_message first = run.begin();
  unsetenv("QM_SYNC_DEBUG");  // the dump stays open for the run
  const std::vector<unsigned char> answer = run.welcome().bytes();
  const sml_message reply = *run.respond_bytes(answer);
  run.end();

  const std::string bytes = read_bytes(dump);
  std::size_t position = 0;
  std::vector<std::size_t> lengths;
  while (position + 6 <= bytes.size()) {
    std::uint32_t length = 0;
    std::size_t i = position;
    unsigned char byte;
    do {
      byte = static_cast<unsigned char>(bytes[i++]);
      length = (length << 7) | (byte & 0x7F);
    } while ((byte & 0x80) != 0);
    lengths.push_back(length);
    position += 6 + length;
  }
  EXPECT_EQ(position, bytes.size());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{first.size(), answer.size(), reply.size()}));
  EXPECT_EQ(bytes.substr(6, first.size()), std::string(first.bytes().begin(), first.bytes().end()));
  EXPECT_EQ(std::filesystem::status(dump).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(CommandsTest, TheTraceOfTheMessagesSentHidesTheCredentials) {
  std::FILE* quiet_file = std::tmpfile();
  std::FILE* traced_file = std::tmpfile();
  auto text_of = [](std::FILE* file) {
    std::string text;
    std::rewind(file);
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
    return text;
  };
  {
    scripted_run quiet;
    quiet.store(1, 200, "cont");
    quiet.handle.set_trace_file(quiet_file);
    ASSERT_TRUE(quiet.configure());
    quiet.begin();
  }
  EXPECT_EQ(text_of(quiet_file), "");

  const TempDir folder;
  run_.store(1, 200, "cont");
  run_.handle.set_trace_file(traced_file);
  run_.handle.set_debug_file_name((folder / "debug.wbxml").string());
  ASSERT_TRUE(run_.configure());
  setenv("QM_SYNC_DEBUG", "1", 1);
  run_.begin();
  unsetenv("QM_SYNC_DEBUG");
  const std::string trace = text_of(traced_file);
  EXPECT_NE(trace.find("<Cred>"), std::string::npos);
  EXPECT_NE(trace.find("***"), std::string::npos);
  EXPECT_EQ(trace.find("Ym9iOnNlY3JldA=="), std::string::npos);
  EXPECT_NE(trace.find("<LocURI>contacts</LocURI>"), std::string::npos);
  std::fclose(quiet_file);
  std::fclose(traced_file);
}

}  // namespace
