// Sending the stores' changes: several messages under the size limit,
// statuses matched to their store by CmdRef, large objects cut into chunks,
// the adapter's early ends and failures, one-way modes, encryption, and a
// size limit too small to make progress.

#include <gtest/gtest.h>

#include "base64.h"
#include "scripted_server.h"
#include "win32/thread.h"
#include "wsync_result_codes.h"
#include "xxtea.h"

namespace {

using namespace qm::test;

std::string card(int number, std::size_t size) {
  std::string text = "BEGIN:VCARD\r\nN:Person " + std::to_string(number) + "\r\nNOTE:";
  while (text.size() + 11 < size) text += static_cast<char>('a' + text.size() % 26);
  return text + "\r\nEND:VCARD";
}

std::vector<test_item> cards(const std::string& prefix, int count, std::size_t size) {
  std::vector<test_item> items;
  for (int i = 0; i < count; ++i) {
    items.push_back({prefix + std::to_string(i), card(i, size), static_cast<std::uint32_t>(i + 1)});
  }
  return items;
}

// Server messages for a run until the client sent its Final: each client
// message is answered with statuses for its items. Returns the client's
// messages of the sending phase.
std::vector<sml_message> send_all(scripted_run& run, std::uint32_t* msg_id) {
  std::vector<sml_message> messages;
  sml_message message = run.reply(run.welcome((*msg_id)++));
  for (int guard = 0; guard < 1000; ++guard) {
    messages.push_back(message);
    if (message.has_final()) break;
    message = run.reply(answer_to(message, (*msg_id)++));
  }
  return messages;
}

class SendTest : public ::testing::Test {
 protected:
  qm::platform::ManualClock clock_{1700000000000LL};
  qm::platform::ScopedClock installed_{clock_};
  scripted_run run_;
};

TEST_F(SendTest, ManyChangesGoOutInSeveralMessagesUnderTheLimit) {
  test_adapter& contacts = run_.store(1, 201, "cont");
  test_adapter& calendar = run_.store(2, 201, "cal");
  contacts.items = cards("c", 60, 300);
  calendar.items = cards("e", 5, 300);
  ASSERT_TRUE(run_.configure());
  run_.begin();
  std::uint32_t msg_id = 1;
  const std::vector<sml_message> messages = send_all(run_, &msg_id);

  ASSERT_GE(messages.size(), 3u);
  // Each item arrives whole, in the store's order; an item that does not
  // fit at the end of a message is cut there and finished in the next.
  std::vector<std::pair<std::string, std::string>> sent;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(messages[i].size(), 8192u);
    EXPECT_EQ(messages[i].has_final(), i + 1 == messages.size());
    EXPECT_FALSE(item_lines(messages[i]).empty());
    for (const sml_node* sync : messages[i].all("Sync")) {
      for (const sml_node& command : sync->children) {
        if (command.name != "Add") continue;
        const std::string luid = command.at("Item/Source/LocURI");
        if (sent.empty() || sent.back().first != luid) sent.push_back({luid, ""});
        sent.back().second += command.at("Item/Data");
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const test_item& item : contacts.items) expected.push_back({item.luid, item.data});
  for (const test_item& item : calendar.items) expected.push_back({item.luid, item.data});
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(run_.handle.state(), wsync_state::SENT);

  // The statuses of the last message, and those of all earlier ones, were
  // matched to their store by CmdRef.
  run_.reply(answer_to(messages.back(), msg_id++)
                 .sync("contacts", "cont", 0)
                 .end_sync()
                 .sync("events", "cal", 0)
                 .end_sync()
                 .final());
  EXPECT_EQ(contacts.adds_confirmed, 60);
  EXPECT_EQ(calendar.adds_confirmed, 5);
  EXPECT_EQ(contacts.client_answered, 60);
  EXPECT_EQ(run_.status.count("server_db_change 1 add"), 60u);
  EXPECT_EQ(run_.status.count("server_db_change 2 add"), 5u);
  EXPECT_EQ(run_.status.count("send_begin"), 1u);
  EXPECT_EQ(run_.status.count("send_end"), 1u);
}

TEST_F(SendTest, AStatusOutsideEveryStoresRangeIsIgnored) {
  test_adapter& contacts = run_.store(1, 201, "cont");
  contacts.items = cards("c", 2, 100);
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  ASSERT_EQ(item_lines(sent).size(), 2u);
  run_.reply(server_message(2)
                 .header_status(200)
                 .status("Add", sent.all("Sync")[0]->at("CmdID"), 201, "c0")  // the store's Sync
                 .status("Add", "99", 201, "c1")  // beyond its last command
                 .status("Add", cmd_id_of(sent, "c0"), 201, "c0")
                 .sync("contacts", "cont", 0)
                 .end_sync()
                 .final());
  EXPECT_EQ(contacts.adds_confirmed, 1);
}

TEST_F(SendTest, LargeItemsAreCutIntoChunksThatFollowInTheNextMessages) {
  test_adapter& contacts = run_.store(1, 201, "cont");
  contacts.items = {
      {"small", card(1, 200), 1}, {"big", card(2, 20000), 2}, {"next", card(3, 6000), 3}};
  ASSERT_TRUE(run_.configure());
  run_.begin();
  std::uint32_t msg_id = 1;
  const std::vector<sml_message> messages = send_all(run_, &msg_id);

  ASSERT_EQ(messages.size(), 4u);
  std::vector<std::vector<std::string>> lines;
  std::string big;
  for (const sml_message& m : messages) {
    EXPECT_LE(m.size(), 8192u);
    lines.push_back(item_lines(m));
    for (const sml_node* sync : m.all("Sync")) {
      for (const sml_node& command : sync->children) {
        if (command.at("Item/Source/LocURI") == "big") big += command.at("Item/Data");
      }
    }
  }
  EXPECT_EQ(big, card(2, 20000));
  // First message: the small item whole, then the first chunk with the
  // total size; the chunks in between carry MoreData; the last chunk ends
  // the object, and the next item, which would have to be cut again, waits
  // for the next message.
  ASSERT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0], "Add small 200");
  EXPECT_NE(lines[0][1].find("Add big "), std::string::npos);
  EXPECT_NE(lines[0][1].find(" size=20000 more"), std::string::npos);
  ASSERT_EQ(lines[1].size(), 1u);
  EXPECT_EQ(lines[1][0].find(" size="), std::string::npos);
  EXPECT_NE(lines[1][0].find(" more"), std::string::npos);
  ASSERT_EQ(lines[2].size(), 1u);
  EXPECT_EQ(lines[2][0].rfind("Add big ", 0), 0u);
  EXPECT_EQ(lines[2][0].find(" more"), std::string::npos);
  EXPECT_EQ(lines[3], (std::vector<std::string>{"Add next 6000"}));

  // 213 for the chunks is not an answer for the item; the last chunk's is.
  run_.reply(answer_to(messages.back(), msg_id++)
                 .status("Add", "5", 213, "big")
                 .sync("contacts", "cont", 0)
                 .end_sync()
                 .final());
  EXPECT_EQ(contacts.adds_confirmed, 3);
  EXPECT_EQ(contacts.client_answered, 3);
}

TEST_F(SendTest, AStoreThatEndsAtOnceDeletesEveryListedItem) {
  run_.write_change_file(1, 1600000000, {{"gone1", 1}, {"gone2", 2}});
  run_.store(1, 200, "cont");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  EXPECT_EQ(item_lines(sent), (std::vector<std::string>{"Delete gone1", "Delete gone2"}));
  EXPECT_EQ(sent.all("Sync")[0]->at("Delete/Meta/Type"), "text/x-vcard");
}

TEST_F(SendTest, ARefusalAtTheFirstCallSendsNothingAndKeepsTheFile) {
  run_.write_change_file(1, 1600000000, {{"k1", 1}, {"k2", 2}});
  test_adapter& contacts = run_.store(1, 200, "cont");
  contacts.items = {{"k1", "changed", 9}};
  contacts.stop_at = 0;
  contacts.stop_result = WS_DB_REFUSED;
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  EXPECT_EQ(sent.outline(),
            (std::vector<std::string>{"Status SyncHdr", "Status Alert", "Sync", "Final"}));
  EXPECT_TRUE(item_lines(sent).empty());
  EXPECT_EQ(contacts.next_calls, 1);
  run_.reply(server_message(2).header_status(200).sync("contacts", "cont", 0).end_sync().final());
  EXPECT_FALSE(run_.respond(server_message(3).header_status(200).final()));
  EXPECT_EQ(run_.handle.state(), wsync_state::DONE);
  run_.end();
  EXPECT_EQ(read_bytes(run_.change_file(1)),
            change_file_bytes(1, 200, 0, 1700000000, {{"k1", 1}, {"k2", 2}}));
}

TEST_F(SendTest, AnAdapterFailureEndsTheRunWithItsCode) {
  test_adapter& contacts = run_.store(1, 201, "cont");
  contacts.items = cards("c", 1, 100);
  contacts.end_result = 3330;
  ASSERT_TRUE(run_.configure());
  run_.begin();
  EXPECT_FALSE(run_.respond(run_.welcome()));
  EXPECT_EQ(run_.handle.state(), wsync_state::FAILED);
  EXPECT_EQ(run_.handle.last_error(), 0x7D02u);
  EXPECT_TRUE(run_.status.has("next_item_failed 1"));
}

TEST_F(SendTest, OneWayFromServerSendsAnEmptySyncButListsEveryItem) {
  test_adapter& contacts = run_.store(1, 205, "cont");
  contacts.items = cards("c", 3, 100);
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  EXPECT_EQ(sent.outline(),
            (std::vector<std::string>{"Status SyncHdr", "Status Alert", "Sync", "Final"}));
  EXPECT_TRUE(item_lines(sent).empty());
  run_.reply(server_message(2).header_status(200).sync("contacts", "cont", 0).end_sync().final());
  run_.respond(server_message(3).header_status(200).final());
  run_.end();
  EXPECT_EQ(read_bytes(run_.change_file(1)),
            change_file_bytes(1, 205, 0, 1700000000, {{"c0", 1}, {"c1", 2}, {"c2", 3}}));
}

TEST_F(SendTest, FinalRightAfterTheClientsChangesEndsTheRunUnlessItSendsToTheServerOnly) {
  struct Case {
    std::uint32_t mode;
    wsync_state state;
    std::uint32_t error;
  };
  for (const Case& c :
       {Case{201, wsync_state::FAILED, WSYNC_ERROR_PROTOCOL},
        Case{205, wsync_state::FAILED, WSYNC_ERROR_PROTOCOL}, Case{203, wsync_state::DONE, 0}}) {
    SCOPED_TRACE(c.mode);
    scripted_run run;
    run.store(1, c.mode, "cont").items = cards("c", 2, 100);
    ASSERT_TRUE(run.configure());
    run.begin();
    const sml_message sent = run.reply(run.welcome());
    EXPECT_FALSE(run.respond(answer_to(sent, 2).final()));
    EXPECT_EQ(run.handle.state(), c.state);
    EXPECT_EQ(run.handle.last_error(), c.error);
  }
}

TEST_F(SendTest, WithoutTheServersFinalTheClientAsksForMore) {
  run_.store(1, 201, "cont").items = cards("c", 1, 100);
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  const sml_message more = run_.reply(answer_to(sent, 2));
  EXPECT_EQ(run_.handle.state(), wsync_state::CLOSING);
  ASSERT_EQ(more.outline(), (std::vector<std::string>{"Status SyncHdr", "Alert"}));
  const sml_node& alert = more.commands()[1];
  EXPECT_EQ(alert.at("Data"), "222");
  EXPECT_EQ(alert.at("Item/Target/LocURI"), kServerUrl);
  EXPECT_EQ(alert.at("Item/Source/LocURI"), kDeviceId);
}

TEST_F(SendTest, EncryptedStoresSendTheirItemsEncrypted) {
  test_adapter& contacts = run_.store(1, 201, "cont");
  contacts.items = {{"k1", "BEGIN:VCARD\r\nN:Secret\r\nEND:VCARD", 1}};
  run_.config(0).encrypt = 1;
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message sent = run_.reply(run_.welcome());
  const sml_node& add = *sent.all("Sync")[0]->child("Add");
  EXPECT_EQ(add.at("Meta/Type"), "entext/x-vcard");
  // No session id yet: the key is sixteen zero bytes.
  const std::string text = add.at("Item/Data");
  std::uint8_t encrypted[256];
  const std::size_t length =
      ws_base64_decode(text.data(), text.size(), encrypted, sizeof encrypted);
  std::uint8_t plain[256];
  std::size_t plain_length = 0;
  const std::uint8_t zero_key[16] = {};
  ASSERT_TRUE(ws_xxtea_decrypt(encrypted, length, zero_key, plain, sizeof plain, &plain_length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plain_length),
            "BEGIN:VCARD\r\nN:Secret\r\nEND:VCARD");
}

TEST_F(SendTest, ServerMaxMsgSizeLowersTheLimitOnlyWhenItIsANumber) {
  struct Case {
    const char* max;
    std::uint32_t limit;
  };
  for (const Case& c : {Case{"4000", 4000}, Case{"9000", 8192}, Case{"0", 8192}, Case{"4k", 8192},
                        Case{"", 8192}}) {
    SCOPED_TRACE(c.max);
    scripted_run run;
    run.store(1, 201, "cont").items = cards("c", 40, 300);
    ASSERT_TRUE(run.configure());
    run.begin();
    const sml_message sent = run.reply(run.welcome().max_msg_size(c.max));
    EXPECT_EQ(run.size_limit(), c.limit);
    EXPECT_LE(sent.size(), c.limit);
    EXPECT_GT(sent.size(), c.limit - 400);
  }
}

TEST_F(SendTest, ALimitWithNoRoomForAnyItemFailsInsteadOfRepeatingEmptyMessages) {
  run_.store(1, 201, "cont").items = cards("c", 3, 100);
  ASSERT_TRUE(run_.configure());
  run_.begin();
  // The first message has no room: it goes out once, without items.
  const sml_message first = run_.reply(run_.welcome().max_msg_size("300"));
  EXPECT_TRUE(item_lines(first).empty());
  EXPECT_FALSE(first.has_final());
  // The next one would be the same: the run fails instead.
  EXPECT_FALSE(run_.respond(answer_to(first, 2)));
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_LIMIT_TOO_SMALL);
}

}  // namespace
