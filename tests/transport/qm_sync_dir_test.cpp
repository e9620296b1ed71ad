// The qm_sync_dir tool run as a program against a SyncML server scripted on
// the loopback HTTP server: the folder store takes the server's changes,
// and the tool reports the run and exits 0 only when it finished.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "scripted_server.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

using qm::test::HttpReply;
using qm::test::HttpRequestRecord;
using qm::test::LoopbackHttpServer;
using qm::test::server_item;
using qm::test::server_message;
using qm::test::sml_message;

HttpReply SyncmlReply(const server_message& message) {
  const std::vector<unsigned char> bytes = message.bytes();
  return HttpReply::Syncml(std::string(bytes.begin(), bytes.end()));
}

// A slow sync of the contacts: the server takes the client's cards, then
// rewrites a.vcf, deletes b.vcf, adds a new card and tries to write outside
// the store's folder.
LoopbackHttpServer::Handler SlowSyncServer(std::shared_ptr<std::vector<std::string>> client_items) {
  auto answered = std::make_shared<std::atomic<int>>(0);
  return [answered, client_items](const HttpRequestRecord& request) {
    const sml_message client(reinterpret_cast<const unsigned char*>(request.body.data()),
                             static_cast<std::uint32_t>(request.body.size()));
    switch ((*answered)++) {
      case 0:
        return SyncmlReply(server_message(1)
                               .header_status(200)
                               .alert_status(1, 200, "card", "contacts")
                               .alert(201, "contacts", "card")
                               .final());
      case 1:
        *client_items = qm::test::item_lines(client);
        return SyncmlReply(
            qm::test::answer_to(client, 2)
                .sync("contacts", "card", 4)
                .replace(server_item("s-a", "a.vcf", "BEGIN:VCARD\r\nN:A (server)\r\nEND:VCARD"))
                .remove(server_item("s-b", "b.vcf"))
                .add(server_item("s-c", "", "BEGIN:VCARD\r\nN:C\r\nEND:VCARD"))
                .replace(server_item("s-x", "../outside.vcf", "BEGIN:VCARD\r\nN:X\r\nEND:VCARD"))
                .end_sync()
                .final());
      default: {
        const auto maps = client.all("Map");
        return SyncmlReply(
            server_message(3)
                .header_status(200)
                .status("Map", maps.empty() ? "0" : maps[0]->at("CmdID"), 200, "contacts", "card")
                .final());
      }
    }
  };
}

std::string Slurp(const std::filesystem::path& path) { return qm::test::read_bytes(path); }

TEST(QmSyncDir, ARunAgainstAScriptedServerUpdatesTheFolder) {
  qm::test::TempDir dir;
  const auto cards = dir / "store" / "cards";
  std::filesystem::create_directories(cards);
  qm::test::write_bytes(cards / "a.vcf", "BEGIN:VCARD\r\nN:A\r\nEND:VCARD");
  qm::test::write_bytes(cards / "b.vcf", "BEGIN:VCARD\r\nN:B\r\nEND:VCARD");
  auto client_items = std::make_shared<std::vector<std::string>>();
  LoopbackHttpServer server;
  server.SetHandler(SlowSyncServer(client_items));

  const std::string out = (dir / "out.txt").string();
  const int status =
      qm::test::run_program((qm::test::BinDir() / "qm_sync_dir").string(),
                            {"--url", server.Url(), "--user", "bob", "--password", "secret",
                             "--device-id", "IMEI:1", "--changes", (dir / "changes").string(),
                             "--store", "contacts=" + cards.string(), "--remote", "contacts=card"},
                            out);
  const std::string printed = Slurp(out);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("event WSYNC_SLOW_SYNC type 1\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("event WSYNC_FINISH\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("result 0x0000 no error\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("contacts: adds confirmed 2, "), std::string::npos) << printed;
  EXPECT_NE(printed.find("server adds 1, server replaces 1, server deletes 1, server failed 1, "
                         "server received 4, server expected 4"),
            std::string::npos)
      << printed;

  // A counter event is printed only when its counts changed.
  std::vector<std::string> counts;
  for (std::size_t at = printed.find("event WSYNC_SERVER_COUNTS"); at != std::string::npos;
       at = printed.find("event WSYNC_SERVER_COUNTS", at + 1)) {
    counts.push_back(printed.substr(at, printed.find('\n', at) - at));
  }
  EXPECT_FALSE(counts.empty()) << printed;
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_NE(counts[i], counts[i - 1]) << printed;

  EXPECT_EQ(*client_items, (std::vector<std::string>{"Add a.vcf 27", "Add b.vcf 27"}));
  EXPECT_EQ(Slurp(cards / "a.vcf"), "BEGIN:VCARD\r\nN:A (server)\r\nEND:VCARD");
  EXPECT_FALSE(std::filesystem::exists(cards / "b.vcf"));
  EXPECT_EQ(Slurp(cards / "item-1.vcf"), "BEGIN:VCARD\r\nN:C\r\nEND:VCARD");
  EXPECT_FALSE(std::filesystem::exists(dir / "store" / "outside.vcf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "changes" / "dbconf_cont.tws"));
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(QmSyncDir, AFailedRunPrintsItsCodeAndTextAndExitsNonZero) {
  qm::test::TempDir dir;
  std::filesystem::create_directories(dir / "cards");
  LoopbackHttpServer server;
  server.Script({HttpReply::Make(404, {{"Content-Type", "application/vnd.syncml+wbxml"}}, "")});
  const std::string out = (dir / "out.txt").string();
  const int status = qm::test::run_program(
      (qm::test::BinDir() / "qm_sync_dir").string(),
      {"--url", server.Url(), "--user", "bob", "--password", "secret", "--changes",
       (dir / "changes").string(), "--store", "contacts=" + (dir / "cards").string()},
      out);
  const std::string printed = Slurp(out);
  EXPECT_EQ(status, 1) << printed;
  EXPECT_NE(printed.find("event WSYNC_ERROR\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("result 0xBC08 SyncML not support by this Server\n"), std::string::npos)
      << printed;
  // No server Sync arrived, so there is no expected count to show.
  EXPECT_NE(printed.find("contacts: adds confirmed 0,"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("server expected"), std::string::npos) << printed;
}

TEST(QmSyncDir, CommandLinesItRefusesAndHelp) {
  qm::test::TempDir dir;
  const std::string folder = dir.path().string();
  const std::vector<std::string> account = {"--user", "bob", "--password", "pw", "--changes", folder};
  const auto with_account = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), account.begin(), account.end());
    return arguments;
  };
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--url", "http://127.0.0.1:1/sync", "--store", "notes=" + folder}, 2, "",
       "--store wants KIND=DIR"},
      {{"--help"}, 0, "usage: qm_sync_dir --url URL", ""},
      {with_account({"--url", "http://127.0.0.1:1/sync", "--store", "contacts=" + folder, "--mode",
                     "calendar=203"}),
       2, "", "--mode names calendar, which has no --store"},
      {with_account({"--url", "https://127.0.0.1:1/sync", "--store", "contacts=" + folder}), 2, "",
       "https:// is not supported: the client speaks plain HTTP only"},
  };
  for (const auto& c : cases) {
    const std::string out = (dir / "out.txt").string();
    const std::string err = (dir / "err.txt").string();
    const int status =
        qm::test::run_program((qm::test::BinDir() / "qm_sync_dir").string(), c.arguments, out, err);
    EXPECT_EQ(status, c.status) << c.arguments.front() << Slurp(err);
    EXPECT_NE(Slurp(out).find(c.out), std::string::npos) << Slurp(out);
    EXPECT_NE(Slurp(err).find(c.err), std::string::npos) << Slurp(err);
  }
}

}  // namespace
