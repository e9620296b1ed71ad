// Applying the server's changes: statuses and Maps, unknown databases,
// expected counts, large objects arriving in chunks, adapter failures, and
// encrypted items.

#include <gtest/gtest.h>

#include "scripted_server.h"
#include "win32/thread.h"
#include "wsync_auth.h"
#include "wsync_result_codes.h"
#include "xxtea.h"

namespace {

using namespace qm::test;

class ReceiveTest : public ::testing::Test {
 protected:
  // A run of one contacts store that has sent its (no) changes.
  void start(std::uint32_t mode = 201) {
    contacts_ = &run_.store(1, mode, "cont");
    ASSERT_TRUE(run_.configure());
    run_.begin();
    const sml_message sent = run_.reply(run_.welcome());
    ASSERT_TRUE(sent.has_final());
    ASSERT_EQ(run_.handle.state(), wsync_state::SENT);
  }
  // The client's answers to the server's items, as "<Cmd> <CmdRef> <ref> <code>".
  static std::vector<std::string> answers(const sml_message& reply) {
    std::vector<std::string> lines;
    for (const sml_node* status : reply.all("Status")) {
      const std::string cmd = status->at("Cmd");
      if (cmd != "Add" && cmd != "Replace" && cmd != "Delete") continue;
      const std::string ref =
          status->has("SourceRef") ? status->at("SourceRef") : "t:" + status->at("TargetRef");
      lines.push_back(cmd + " " + status->at("CmdRef") + " " + ref + " " + status->at("Data"));
    }
    return lines;
  }
  static std::vector<std::string> maps(const sml_message& reply) {
    std::vector<std::string> lines;
    for (const sml_node* map : reply.all("Map")) {
      lines.push_back(map->at("MapItem/Target/LocURI") + "=" + map->at("MapItem/Source/LocURI"));
    }
    return lines;
  }

  qm::platform::ManualClock clock_{1700000000000LL};
  qm::platform::ScopedClock installed_{clock_};
  scripted_run run_;
  test_adapter* contacts_ = nullptr;
};

TEST_F(ReceiveTest, EachItemIsAppliedAnsweredAndAddsAreMapped) {
  start(200);
  contacts_->answers = {{WS_DB_OK, 201}, {WS_DB_OK, 201}, {WS_DB_FAILED, 500}, {WS_DB_OK, 200}};
  const sml_message reply = run_.reply(server_message(2)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .add(server_item("s1", "", "one"))
                                           .replace(server_item("s2", "k2", "two"))
                                           .replace(server_item("", "k3", "three"))
                                           .remove(server_item("", "k4"))
                                           .end_sync()
                                           .final());
  // CmdIDs: header status 1, Sync 2, then 3 to 6.
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Add 3 s1 201", "Replace 4 s2 201",
                                                      "Replace 5 t:k3 500", "Delete 6 t:k4 200"}));
  // A Replace that made a new local item (201) is mapped too.
  EXPECT_EQ(maps(reply), (std::vector<std::string>{"s1=new-1", "s2=k2"}));
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add one", "replace k2 two",
                                                            "replace k3 three", "delete k4"}));
  EXPECT_EQ(contacts_->server_received, 4);
  EXPECT_EQ(contacts_->server_failed, 1);
  EXPECT_EQ(
      run_.status.only({"local_db_change"}),
      (std::vector<std::string>{"local_db_change 1 add 201", "local_db_change 1 replace 201",
                                "local_db_change 1 replace 500", "local_db_change 1 delete 200"}));
  EXPECT_TRUE(reply.has_final());
}

TEST_F(ReceiveTest, ASyncForAnUnknownDatabaseIsRefusedAndTheRunEndsInError) {
  start();
  const sml_message reply = run_.reply(server_message(2)
                                           .header_status(200)
                                           .sync("calendar", "cal")
                                           .add(server_item("s1", "", "x"))
                                           .remove(server_item("", "k9"))
                                           .end_sync()
                                           .sync("contacts", "cont", 1)
                                           .add(server_item("s2", "", "y"))
                                           .end_sync()
                                           .final());
  ASSERT_EQ(reply.all("Status").size(), 6u);
  EXPECT_EQ(reply.all("Status")[1]->at("Cmd"), "Sync");
  EXPECT_EQ(reply.all("Status")[1]->at("Data"), "500");
  EXPECT_EQ(answers(reply),
            (std::vector<std::string>{"Add 3 s1 500", "Delete 4 t:k9 500", "Add 6 s2 201"}));
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add y"}));
  EXPECT_TRUE(run_.status.has("unknown_database"));
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_UNKNOWN_TARGET);
  // The run goes on to its end, which is an error.
  EXPECT_FALSE(run_.respond(server_message(3).header_status(200).final()));
  EXPECT_EQ(run_.handle.state(), wsync_state::DONE);
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_UNKNOWN_TARGET);
  run_.end();
  EXPECT_EQ(read_bytes(run_.change_file(1)).at(3), '\x01');
}

TEST_F(ReceiveTest, TheExpectedNumberOfChangesLetsTheClientSendFinal) {
  struct Case {
    std::optional<std::uint32_t> number_of_changes;
    bool final;
  };
  for (const Case& c : {Case{3, true}, Case{4, false}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.number_of_changes.value_or(0));
    scripted_run run;
    run.store(1, 201, "cont");
    ASSERT_TRUE(run.configure());
    run.begin();
    run.reply(run.welcome());
    const sml_message reply = run.reply(server_message(2)
                                            .header_status(200)
                                            .sync("contacts", "cont", c.number_of_changes)
                                            .add(server_item("s1", "", "a"))
                                            .add(server_item("s2", "", "b"))
                                            .add(server_item("s3", "", "c"))
                                            .end_sync());
    EXPECT_EQ(reply.has_final(), c.final);
    EXPECT_EQ(!reply.all("Alert").empty(), !c.final);
    if (!c.final) {
      EXPECT_EQ(reply.all("Alert")[0]->at("Data"), "222");
    }
    EXPECT_EQ(run.handle.state(), wsync_state::CLOSING);
  }
}

TEST_F(ReceiveTest, ASyncBeforeTheClientSentItsChangesIsRefused) {
  contacts_ = &run_.store(1, 201, "cont");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  const sml_message reply = run_.reply(server_message(1)
                                           .header_status(200)
                                           .alert(201, "contacts", "cont")
                                           .sync("contacts", "cont")
                                           .add(server_item("s1", "", "early"))
                                           .end_sync()
                                           .final());
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Add 4 s1 500"}));
  EXPECT_TRUE(contacts_->applied().empty());
}

TEST_F(ReceiveTest, AHardAdapterFailureStopsTheMessageAndEndsTheRun) {
  start();
  contacts_->answers = {{WS_DB_OK, 201}, {7, 500}};
  EXPECT_FALSE(run_.respond(server_message(2)
                                .header_status(200)
                                .sync("contacts", "cont")
                                .add(server_item("s1", "", "a"))
                                .add(server_item("s2", "", "b"))
                                .add(server_item("s3", "", "c"))
                                .end_sync()
                                .final()));
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add a", "add b"}));
  EXPECT_EQ(contacts_->server_failed, 1);
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_DECODE);
  EXPECT_TRUE(run_.status.has("adapter_failed 1"));
}

TEST_F(ReceiveTest, ALargeObjectArrivesInChunksAndIsAppliedWhole) {
  start();
  const std::string whole = "BEGIN:VCARD\r\nN:Big\r\nNOTE:0123456789\r\nEND:VCARD";
  const sml_message first =
      run_.reply(server_message(2)
                     .header_status(200)
                     .sync("contacts", "cont")
                     .add(server_item("s0", "", "small"))
                     .add(server_item("s1", "", whole.substr(0, 20)).with_size(whole.size()).more())
                     .end_sync());
  EXPECT_EQ(answers(first), (std::vector<std::string>{"Add 3 s0 201", "Add 4 s1 213"}));
  EXPECT_EQ(first.all("Alert")[0]->at("Data"), "222");
  const sml_message second = run_.reply(server_message(3)
                                            .header_status(200)
                                            .sync("contacts", "cont")
                                            .add(server_item("s1", "", whole.substr(20, 10)).more())
                                            .end_sync());
  EXPECT_EQ(answers(second), (std::vector<std::string>{"Add 3 s1 213"}));
  const sml_message last = run_.reply(server_message(4)
                                          .header_status(200)
                                          .sync("contacts", "cont")
                                          .add(server_item("s1", "", whole.substr(30)))
                                          .add(server_item("s2", "", "after"))
                                          .end_sync()
                                          .final());
  EXPECT_EQ(answers(last), (std::vector<std::string>{"Add 3 s1 201", "Add 4 s2 201"}));
  EXPECT_EQ(maps(last), (std::vector<std::string>{"s1=new-2", "s2=new-3"}));
  EXPECT_EQ(contacts_->applied(),
            (std::vector<std::string>{"add small", "add " + whole, "add after"}));
  EXPECT_EQ(run_.handle.last_error(), 0u);
}

TEST_F(ReceiveTest, AChunkWithAnotherIdLosesTheObject) {
  start();
  run_.reply(server_message(2)
                 .header_status(200)
                 .sync("contacts", "cont")
                 .add(server_item("s1", "", "first part").with_size(100).more())
                 .end_sync());
  const sml_message reply = run_.reply(server_message(3)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .add(server_item("other", "", "rest"))
                                           .add(server_item("s3", "", "next"))
                                           .end_sync()
                                           .final());
  // The lost object is answered with its own CmdRef; the stray chunk gets
  // nothing; the next item is applied as usual.
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Add 3 s1 500", "Add 4 s3 201"}));
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add next"}));
  ASSERT_EQ(reply.all("Alert").size(), 1u);
  EXPECT_EQ(reply.all("Alert")[0]->at("Data"), "223");
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_OBJECT_CHUNK);
  EXPECT_TRUE(run_.status.has("large_object_failed"));
}

TEST_F(ReceiveTest, AnObjectOfTheWrongSizeIsAnswered424) {
  start();
  run_.reply(server_message(2)
                 .header_status(200)
                 .sync("contacts", "cont")
                 .replace(server_item("s1", "k1", "12345").with_size(8).more())
                 .end_sync());
  const sml_message reply = run_.reply(server_message(3)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .replace(server_item("s1", "k1", "6789"))
                                           .end_sync()
                                           .final());
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Replace 3 s1 424"}));
  EXPECT_TRUE(contacts_->applied().empty());
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_OBJECT_SIZE);
}

TEST_F(ReceiveTest, AnObjectThatIsNotTheLastItemOfItsSyncIsRefused) {
  start();
  const sml_message reply = run_.reply(server_message(2)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .add(server_item("s1", "", "part").with_size(10).more())
                                           .add(server_item("s2", "", "whole"))
                                           .end_sync()
                                           .final());
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Add 3 s1 500", "Add 4 s2 201"}));
  EXPECT_EQ(reply.all("Alert")[0]->at("Data"), "223");
  EXPECT_EQ(run_.handle.last_error(), WSYNC_ERROR_OBJECT_CHUNK);
}

TEST_F(ReceiveTest, AWholeItemWithItsSizeIsAppliedAtOnce) {
  start();
  const sml_message reply = run_.reply(server_message(2)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .add(server_item("s1", "", "12345").with_size(5))
                                           .add(server_item("s2", "", "123").with_size(5))
                                           .add(server_item("s3", "", "next"))
                                           .end_sync()
                                           .final());
  EXPECT_EQ(answers(reply),
            (std::vector<std::string>{"Add 3 s1 201", "Add 4 s2 424", "Add 5 s3 201"}));
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add 12345", "add next"}));
}

TEST_F(ReceiveTest, TheObjectBufferGrowsWithWhatArrivesNotWithTheDeclaredSize) {
  start();
  run_.reply(server_message(2)
                 .header_status(200)
                 .sync("contacts", "cont")
                 .add(server_item("s1", "", std::string(1000, 'x')).with_size(2000000000u).more())
                 .end_sync());
  EXPECT_TRUE(run_.handle.context().incoming.active);
  EXPECT_LT(run_.handle.context().incoming.data.capacity(), 100000u);
  // Bytes beyond the declared total are counted, not kept.
  scripted_run small;
  test_adapter& adapter = small.store(1, 201, "cont");
  ASSERT_TRUE(small.configure());
  small.begin();
  small.reply(small.welcome());
  small.reply(server_message(2)
                  .header_status(200)
                  .sync("contacts", "cont")
                  .add(server_item("s1", "", "abcdef").with_size(4).more())
                  .end_sync());
  EXPECT_EQ(small.handle.context().incoming.data, "abcd");
  EXPECT_EQ(small.handle.context().incoming.received, 6u);
  small.reply(server_message(3)
                  .header_status(200)
                  .sync("contacts", "cont")
                  .add(server_item("s1", "", ""))
                  .end_sync());
  EXPECT_TRUE(adapter.applied().empty());
  EXPECT_EQ(small.handle.last_error(), WSYNC_ERROR_OBJECT_SIZE);
}

TEST_F(ReceiveTest, ItemsOfAnAtomicInsideASyncAreNotApplied) {
  start();
  const sml_message reply = run_.reply(server_message(2)
                                           .header_status(200)
                                           .sync("contacts", "cont")
                                           .raw([](syncml_doc& d) {
                                             d.open(sml_tag::Atomic).text(sml_tag::CmdID, "9");
                                             d.open(sml_tag::Add).text(sml_tag::CmdID, "10");
                                             d.open(sml_tag::Item).opaque_text(sml_tag::Data, "z");
                                             d.end().end().end();
                                           })
                                           .add(server_item("s1", "", "a"))
                                           .end_sync()
                                           .final());
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add a"}));
}

TEST_F(ReceiveTest, EncryptedItemsAreDecryptedWithTheSessionKey) {
  run_.account.auth_kind = AUTH_QUMO;
  contacts_ = &run_.store(1, 201, "cont");
  ASSERT_TRUE(run_.configure());
  run_.begin();
  run_.reply(run_.welcome().resp_uri("http://sync.example/sync?sid=abc"));
  EXPECT_TRUE(run_.status.has("url_redirected"));
  // The item as the server sends it: XXTEA under MD5("secret:abc"), each
  // byte written as =XX.
  wsync_item_key key;
  wsync_item_key_derive("secret", "abc", 3, &key);
  const std::string plain = "BEGIN:VCARD\r\nN:Hidden\r\nEND:VCARD";
  std::uint8_t encrypted[128];
  ASSERT_TRUE(ws_xxtea_encrypt(plain.data(), plain.size(), key.bytes, encrypted, sizeof encrypted));
  std::string text;
  for (std::size_t i = 0; i < ws_xxtea_encrypted_length(plain.size()); ++i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += {'=', kHex[encrypted[i] >> 4], kHex[encrypted[i] & 15]};
  }
  const sml_message reply =
      run_.reply(server_message(2)
                     .header_status(200)
                     .sync("contacts", "cont")
                     .add(server_item("s1", "", text).with_type("entext/x-vcard"))
                     .add(server_item("s2", "", "=00").with_type("EN"))
                     .end_sync()
                     .final());
  EXPECT_EQ(reply.header().at("Target/LocURI"), "http://sync.example/sync?sid=abc");
  EXPECT_EQ(contacts_->applied(), (std::vector<std::string>{"add " + plain}));
  // Too short to have been encrypted: that item fails alone.
  EXPECT_EQ(answers(reply), (std::vector<std::string>{"Add 3 s1 201", "Add 4 s2 500"}));
}

}  // namespace
