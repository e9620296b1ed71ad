// A whole two-way run, message by message: the client's package 1 (header
// with Cred, Alert, Final), the server's package 2 (statuses, Alert), the
// client's package 3 (its changes), the server's package 4 (statuses and
// its own changes), the client's package 5 (statuses and Map), the
// server's package 6 (statuses for the Map, Final). Then the change file.

#include <gtest/gtest.h>

#include "scripted_server.h"
#include "tool_runner.h"
#include "win32/thread.h"
#include "wsync_result_codes.h"

namespace {

using namespace qm::test;

TEST(TwoWayRun, MessageByMessage) {
  qm::platform::ManualClock clock(1700000000000LL);
  qm::platform::ScopedClock installed(clock);
  scripted_run run;
  // The last run left k1 (unchanged since), k2 (edited since) and k3
  // (deleted since); k4 is new.
  run.write_change_file(1, 1690000000, {{"k1", 11}, {"k2", 21}, {"k3", 31}});
  test_adapter& contacts = run.store(1, 200, "./contacts-db");
  contacts.items = {{"k1", "BEGIN:VCARD\r\nN:One\r\nEND:VCARD", 11},
                    {"k2", "BEGIN:VCARD\r\nN:Two (edited)\r\nEND:VCARD", 22},
                    {"k4", "BEGIN:VCARD\r\nN:Four\r\nEND:VCARD", 41}};
  ASSERT_TRUE(run.configure());

  // Package 1: header with credentials, the store's Alert with its anchors.
  const sml_message p1 = run.begin();
  EXPECT_EQ(p1.outline(), (std::vector<std::string>{"Alert", "Final"}));
  EXPECT_EQ(p1.header().at("MsgID"), "1");
  EXPECT_TRUE(p1.header().has("Cred"));
  EXPECT_EQ(p1.commands()[0].at("Data"), "200");
  EXPECT_EQ(p1.commands()[0].at("Item/Meta/Anchor/Last"), "1690000000");
  EXPECT_EQ(p1.commands()[0].at("Item/Meta/Anchor/Next"), "1700000000");

  // Package 2: the server accepts the credentials and the two-way sync.
  const sml_message p3 = run.reply(server_message(1)
                                       .header_status(200)
                                       .alert_status(1, 200, "./contacts-db", "contacts")
                                       .alert(200, "contacts", "./contacts-db")
                                       .final());
  EXPECT_EQ(run.handle.state(), wsync_state::SENT);

  // Package 3: statuses, then the changes: Add k4 and Replace k2 in the
  // order the store reports them, the Delete of k3 last; Final.
  EXPECT_EQ(p3.header().at("MsgID"), "2");
  EXPECT_FALSE(p3.header().has("Cred"));
  EXPECT_EQ(p3.outline(),
            (std::vector<std::string>{"Status SyncHdr", "Status Alert", "Sync", "Final"}));
  const sml_node& hdr_status = p3.commands()[0];
  EXPECT_EQ(hdr_status.at("CmdID"), "2");
  EXPECT_EQ(hdr_status.at("MsgRef"), "1");
  EXPECT_EQ(hdr_status.at("CmdRef"), "0");
  EXPECT_EQ(hdr_status.at("TargetRef"), kDeviceId);
  EXPECT_EQ(hdr_status.at("SourceRef"), kServerUrl);
  EXPECT_EQ(hdr_status.at("Data"), "200");
  const sml_node& alert_status = p3.commands()[1];
  EXPECT_EQ(alert_status.at("CmdRef"), "3");  // the server's Alert
  EXPECT_EQ(alert_status.at("TargetRef"), "contacts");
  EXPECT_EQ(alert_status.at("SourceRef"), "./contacts-db");
  EXPECT_EQ(alert_status.at("Data"), "200");
  const sml_node& sync = p3.commands()[2];
  EXPECT_EQ(sync.at("CmdID"), "4");
  EXPECT_EQ(sync.at("Target/LocURI"), "./contacts-db");
  EXPECT_EQ(sync.at("Source/LocURI"), "contacts");
  ASSERT_EQ(sync.children.size(), 6u);  // CmdID, Target, Source, three changes
  const sml_node& replace = sync.children[3];
  EXPECT_EQ(replace.name, "Replace");
  EXPECT_EQ(replace.at("CmdID"), "5");
  EXPECT_EQ(replace.at("Meta/Type"), "text/x-vcard");
  EXPECT_EQ(replace.at("Item/Source/LocURI"), "k2");
  EXPECT_EQ(replace.at("Item/Data"), "BEGIN:VCARD\r\nN:Two (edited)\r\nEND:VCARD");
  const sml_node& add = sync.children[4];
  EXPECT_EQ(add.name, "Add");
  EXPECT_EQ(add.at("CmdID"), "6");
  EXPECT_EQ(add.at("Item/Source/LocURI"), "k4");
  const sml_node& del = sync.children[5];
  EXPECT_EQ(del.name, "Delete");
  EXPECT_EQ(del.at("CmdID"), "7");
  EXPECT_EQ(del.at("Item/Source/LocURI"), "k3");
  EXPECT_FALSE(del.has("Item/Data"));

  // Package 4: statuses for the three changes, the server's own changes
  // (one new card, an edit of k1), Final.
  const sml_message p5 =
      run.reply(server_message(2)
                    .header_status(200)
                    .status("Sync", "4", 200, "contacts", "./contacts-db")
                    .status("Replace", "5", 200, "k2")
                    .status("Add", "6", 201, "k4")
                    .status("Delete", "7", 200, "k3")
                    .sync("contacts", "./contacts-db", 2)
                    .add(server_item("s-77", "", "BEGIN:VCARD\r\nN:Server\r\nEND:VCARD"))
                    .replace(server_item("s-1", "k1", "BEGIN:VCARD\r\nN:One!\r\nEND:VCARD"))
                    .end_sync()
                    .final());
  EXPECT_EQ(run.handle.state(), wsync_state::CLOSING);
  EXPECT_EQ(contacts.applied(),
            (std::vector<std::string>{"add BEGIN:VCARD\r\nN:Server\r\nEND:VCARD",
                                      "replace k1 BEGIN:VCARD\r\nN:One!\r\nEND:VCARD"}));

  // Package 5: Status for the Sync and each item, the Map of the new card,
  // Final.
  EXPECT_EQ(p5.header().at("MsgID"), "3");
  EXPECT_EQ(p5.outline(), (std::vector<std::string>{"Status SyncHdr", "Status Sync", "Status Add",
                                                    "Map", "Status Replace", "Final"}));
  const sml_node& sync_status = p5.commands()[1];
  EXPECT_EQ(sync_status.at("MsgRef"), "2");
  EXPECT_EQ(sync_status.at("CmdRef"), "6");
  EXPECT_EQ(sync_status.at("Data"), "200");
  const sml_node& add_status = p5.commands()[2];
  EXPECT_EQ(add_status.at("CmdRef"), "7");
  EXPECT_EQ(add_status.at("SourceRef"), "s-77");
  EXPECT_EQ(add_status.at("Data"), "201");
  const sml_node& map = p5.commands()[3];
  EXPECT_EQ(map.at("Target/LocURI"), "./contacts-db");
  EXPECT_EQ(map.at("Source/LocURI"), "contacts");
  EXPECT_EQ(map.at("MapItem/Target/LocURI"), "s-77");
  EXPECT_EQ(map.at("MapItem/Source/LocURI"), "new-1");
  const sml_node& replace_status = p5.commands()[4];
  EXPECT_EQ(replace_status.at("CmdRef"), "8");
  EXPECT_EQ(replace_status.at("SourceRef"), "s-1");
  EXPECT_EQ(replace_status.at("Data"), "200");

  // Package 6: the server confirms the Map and closes.
  EXPECT_FALSE(run.respond(server_message(3)
                               .header_status(200)
                               .status("Map", "5", 200, "contacts", "./contacts-db")
                               .final()));
  EXPECT_EQ(run.handle.state(), wsync_state::DONE);
  EXPECT_EQ(run.handle.last_error(), 0u);
  run.end();

  EXPECT_EQ(contacts.adds_confirmed, 1);
  EXPECT_EQ(contacts.replaces_confirmed, 1);
  EXPECT_EQ(contacts.deletes_confirmed, 1);
  EXPECT_EQ(contacts.client_answered, 3);
  EXPECT_EQ(contacts.server_adds_applied, 1);
  EXPECT_EQ(contacts.server_replaces_applied, 1);
  EXPECT_EQ(contacts.server_received, 2);
  EXPECT_EQ(contacts.server_expected, 2);
  EXPECT_EQ(
      run.status.calls,
      (std::vector<std::string>{"init_sent", "auth_accepted", "db_accepted 1", "send_begin",
                                "send_end", "server_db_change 1 replace k2 200",
                                "server_db_change 1 add k4 201", "server_db_change 1 delete k3 200",
                                "local_db_change 1 add 201", "local_db_change 1 replace 200"}));

  // The new change file: clean, anchor of this run, every item the server
  // now holds, in LUID order.
  EXPECT_EQ(read_bytes(run.change_file(1)),
            change_file_bytes(
                1, 200, 0, 1700000000,
                {{"k1", test_adapter::stamp_of("BEGIN:VCARD\r\nN:One!\r\nEND:VCARD")},
                 {"k2", 22},
                 {"k4", 41},
                 {"new-1", test_adapter::stamp_of("BEGIN:VCARD\r\nN:Server\r\nEND:VCARD")}}));
}

TEST(TwoWayRun, AnIndependentDecoderReadsEveryClientMessage) {
  const std::string wbxml2xml = find_on_path("wbxml2xml");
  if (wbxml2xml.empty()) GTEST_SKIP() << "wbxml2xml not found: install libwbxml2-utils";
  scripted_run run;
  run.store(1, 201, "cont").items = {{"k1", "BEGIN:VCARD\r\nN:A\r\nEND:VCARD", 1},
                                     {"k2", std::string(12000, 'z'), 2}};
  ASSERT_TRUE(run.configure());
  sml_message message = run.begin();
  message = run.reply(run.welcome());
  for (std::uint32_t id = 2; !message.has_final(); ++id)
    message = run.reply(answer_to(message, id));
  run.reply(
      answer_to(message, 9).sync("contacts", "cont", 1).add(server_item("s1", "", "x")).end_sync());

  const TempDir dir;
  std::string decoded;
  for (std::size_t i = 0; i < run.sent.size(); ++i) {
    const std::string in = (dir / ("m" + std::to_string(i) + ".wbxml")).string();
    const std::string out = (dir / ("m" + std::to_string(i) + ".xml")).string();
    const std::vector<unsigned char>& bytes = run.sent[i].bytes();
    write_bytes(in, std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(run_program(wbxml2xml, {"-m", "0", "-o", out, in}, (dir / "stdout").string(),
                          (dir / "stderr").string()),
              0)
        << "message " << i << ": " << read_bytes(dir / "stderr");
    decoded += read_bytes(out);
  }
  EXPECT_NE(decoded.find("<Alert><CmdID>3</CmdID><Data>201</Data>"), std::string::npos);
  EXPECT_NE(decoded.find("<Source><LocURI>k1</LocURI></Source><Data><![CDATA[BEGIN:VCARD"),
            std::string::npos);
  EXPECT_NE(decoded.find("<MoreData/>"), std::string::npos);
  // The device information travels as a nested WBXML document.
  EXPECT_NE(decoded.find("<Put><CmdID>1</CmdID>"), std::string::npos);
  EXPECT_NE(decoded.find("<Get><CmdID>2</CmdID>"), std::string::npos);
  EXPECT_NE(decoded.find("<MapItem><Target><LocURI>s1</LocURI></Target>"
                         "<Source><LocURI>new-1</LocURI></Source></MapItem>"),
            std::string::npos);
}

}  // namespace
