// The service against a SyncML client we did not write: the SyncEvolution
// command-line client (shared/peers/syncevolution-client). One test runs the
// whole story, since each run of that client takes a moment: a slow sync of
// contacts, events and tasks, a two-way sync after changes on both sides, a
// refresh from the server, a refresh from the client and a slow sync of a
// second client in the XML form, comparing both stores after each.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "fixture.h"
#include "item_match.h"

extern char** environ;

namespace qm::service::test {
namespace {

std::filesystem::path client_script() {
  if (const char* path = std::getenv("QM_SYNCEVOLUTION_CLIENT"); path && *path) return path;
  return QM_SYNCEVOLUTION_CLIENT;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }
  // The client's file store sees changes by modification time in whole
  // seconds; a time ahead of its last sync makes the change visible at once.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
}

class SyncEvolutionTest : public ServiceFixture {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(client_script()) || !on_path("syncevolution") || !on_path("gcc")) {
      GTEST_SKIP() << "the SyncEvolution client is not installed (run shared/peers/syncevolution-client/setup.sh); "
                      "skipping the tests against it";
    }
    ServiceFixture::SetUp();
  }

  // Runs client.sh with the account's credentials; returns its exit status.
  int client_sh(const std::filesystem::path& dir, std::vector<std::string> args, bool wbxml = true) {
    std::vector<std::string> argv = {"/bin/bash", client_script().string(), dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back(std::string("SYNCEVO_USER=") + kAccount);
    env_strings.push_back(std::string("SYNCEVO_PASSWORD=") + kPassword);
    env_strings.push_back(std::string("SYNCEVO_CLIENT_WBXML=") + (wbxml ? "1" : "0"));
    std::vector<char*> envp, av;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (std::string& s : argv) av.push_back(s.data());
    av.push_back(nullptr);
    std::filesystem::path log = dir_.path() / "client.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawn(&pid, av[0], &actions, nullptr, av.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string client_log() { return read_file(dir_.path() / "client.log"); }

  static std::multiset<std::string> client_items(const std::filesystem::path& folder) {
    std::multiset<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(normalise_item(read_file(entry.path())));
    return out;
  }

  std::multiset<std::string> stored(const std::string& db) {
    std::multiset<std::string> out;
    for (const ItemRecord& item : server_items(db)) out.insert(normalise_item(item.data));
    return out;
  }

  void expect_same(const std::filesystem::path& client, const std::string& step) {
    for (const char* db : {"cont", "cal", "task"}) {
      EXPECT_EQ(client_items(client / db), stored(db)) << step << ": " << db;
    }
  }

  static std::filesystem::path file_with(const std::filesystem::path& folder, std::string_view text) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (read_file(entry.path()).find(text) != std::string::npos) return entry.path();
    }
    return {};
  }
};

size_t count_with(const std::multiset<std::string>& items, std::string_view text) {
  size_t n = 0;
  for (const std::string& item : items) n += item.find(text) != std::string::npos;
  return n;
}

TEST_F(SyncEvolutionTest, SlowTwoWayAndRefreshesKeepBothStoresEqual) {
  std::filesystem::path se = dir_.path() / "se";
  std::string url = service_->base_url() + "/sync";
  ASSERT_EQ(client_sh(se, {"init", url, "syncevo-a"}), 0) << client_log();

  // Data on both sides before the first sync.
  write_file(se / "cont" / "1", make_contact("Doe", "John", "111"));
  write_file(se / "cont" / "2", make_contact("Roe", "Jane", "222"));
  write_file(se / "cont" / "3", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Mustermann;Erika\r\n"
                                "EMAIL;INTERNET:erika@example.org\r\nEND:VCARD\r\n");
  write_file(se / "cal" / "1", make_event("Dentist", "20240105T100000Z"));
  write_file(se / "cal" / "2", make_event("Review", "20240106T140000Z"));
  write_file(se / "task" / "1", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:BuyMilk\r\n"
                                "DUE:20240107T100000Z\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  write_file(se / "task" / "2", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:CallBob\r\n"
                                "END:VTODO\r\nEND:VCALENDAR\r\n");
  std::filesystem::path server_side = dir_.path() / "server_side.vcf";
  write_file(server_side, make_contact("Server", "Sally", "999"));
  ASSERT_EQ(run_service_command(dir_.path(), {"items", "import", kAccount, "cont", server_side.string()}), 0);

  // 1. Slow sync: the union on both sides.
  ASSERT_EQ(client_sh(se, {"sync", "slow"}), 0) << client_log();
  expect_same(se, "slow sync");
  EXPECT_EQ(stored("cont").size(), 4u);
  EXPECT_EQ(stored("cal").size(), 2u);
  EXPECT_EQ(stored("task").size(), 2u);

  // 2. Changes on both sides, then a two-way sync. The server's side comes
  // from a second device.
  TestClient other = client("dev-other");
  ClientDatabase cont("contacts", "cont", "text/x-vcard"), cal("events", "cal", "text/x-vcalendar"),
      task("tasks", "task", "text/x-vcalendar");
  cont.mode = cal.mode = task.mode = 201;
  ASSERT_TRUE(other.sync({&cont, &cal, &task}).ok);
  cont.mode = cal.mode = task.mode = 200;
  for (const auto& [luid, data] : std::map<std::string, std::string>(cont.items)) {
    if (data.find("Roe;Jane") != std::string::npos) cont.replace(luid, make_contact("Roe", "Jane", "222-new"));
  }
  cal.add(make_event("ServerSideEvent", "20240110T090000Z"));
  for (const auto& [luid, data] : std::map<std::string, std::string>(task.items)) {
    if (data.find("CallBob") != std::string::npos) task.remove(luid);
  }
  ASSERT_TRUE(other.sync({&cont, &cal, &task}).ok);
  write_file(file_with(se / "cont", "Doe;John"), make_contact("Doe", "John", "111-new"));
  std::filesystem::remove(file_with(se / "cal", "Dentist"));
  write_file(se / "task" / "9", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:ClientSideTask\r\n"
                                "END:VTODO\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(client_sh(se, {"sync", "two-way"}), 0) << client_log();
  expect_same(se, "two-way sync");
  std::multiset<std::string> contacts = stored("cont");
  EXPECT_EQ(count_with(contacts, "222-new"), 1u);
  EXPECT_EQ(count_with(contacts, "111-new"), 1u);
  EXPECT_EQ(count_with(contacts, "TEL;TYPE=CELL:111\n"), 0u);
  EXPECT_EQ(count_with(stored("cal"), "Dentist"), 0u);
  EXPECT_EQ(count_with(stored("cal"), "ServerSideEvent"), 1u);
  EXPECT_EQ(count_with(stored("task"), "CallBob"), 0u);
  EXPECT_EQ(count_with(stored("task"), "ClientSideTask"), 1u);

  // 3. Refresh from the server: a local item the server does not have goes.
  write_file(se / "cont" / "77", make_contact("Only", "Local", "0"));
  ASSERT_EQ(client_sh(se, {"sync", "refresh-from-server"}), 0) << client_log();
  expect_same(se, "refresh from the server");
  EXPECT_EQ(count_with(client_items(se / "cont"), "Only;Local"), 0u);

  // 4. Refresh from the client: the server ends with the client's items.
  std::filesystem::remove(file_with(se / "cont", "Mustermann"));
  write_file(se / "cont" / "88", make_contact("Fresh", "Client", "5"));
  ASSERT_EQ(client_sh(se, {"sync", "refresh-from-client"}), 0) << client_log();
  expect_same(se, "refresh from the client");
  EXPECT_EQ(count_with(stored("cont"), "Mustermann"), 0u);
  EXPECT_EQ(count_with(stored("cont"), "Fresh;Client"), 1u);

  // 5. A second client, in the XML form, slow-syncs everything and creates
  // no duplicates; a repeated slow sync of the first client neither.
  std::filesystem::path se2 = dir_.path() / "se2";
  ASSERT_EQ(client_sh(se2, {"init", url, "syncevo-b"}, false), 0) << client_log();
  std::multiset<std::string> before = stored("cont");
  ASSERT_EQ(client_sh(se2, {"sync", "slow"}, false), 0) << client_log();
  expect_same(se2, "slow sync of a second client in XML");
  ASSERT_EQ(client_sh(se, {"sync", "slow"}), 0) << client_log();
  expect_same(se, "repeated slow sync");
  EXPECT_EQ(stored("cont"), before);
  if (HasFailure()) std::cerr << "client log:\n" << client_log();
}

}  // namespace
}  // namespace qm::service::test
