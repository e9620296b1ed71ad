// Secrets: no password in the clear at rest, logins that wait after repeated
// failures, and nonces that only their own account's device can turn over.

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "fixture.h"

namespace qm::service::test {
namespace {

class SecretsTest : public ServiceFixture {
 protected:
  // The header status of a first message sent with the client's credentials.
  int login(TestClient& c) {
    c.new_session();
    std::optional<Element> reply = c.send(c.slow_sync_message(true));
    if (!reply) return 0;
    c.take_nonce(*reply);
    return header_status(*reply);
  }

  std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int64_t count_rows(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((dir_.path() / "store.db").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((dir_.path() / "store.db").c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
};

TEST_F(SecretsTest, NoPasswordIsKeptInTheClearAndEverySchemeStillLogsIn) {
  for (AuthScheme scheme : {AuthScheme::kBasic, AuthScheme::kMd5, AuthScheme::kQumo}) {
    ClientDatabase contacts("contacts", "cont", "text/x-vcard");
    contacts.add(make_contact("Scheme", std::string(auth_type_text(scheme)), "+1 555 0105"));
    TestClient c = client("secret-" + std::string(auth_type_text(scheme)), scheme);
    SyncResult r = c.sync({&contacts});
    EXPECT_TRUE(r.ok) << auth_type_text(scheme) << ": " << r.error;
  }
  service_->stop();
  service_.reset();
  for (const char* file : {"store.db", "store.db-wal"}) {
    EXPECT_EQ(file_bytes(dir_.path() / file).find(kPassword), std::string::npos) << file;
  }
  struct stat key {};
  ASSERT_EQ(stat((dir_.path() / Store::kKeyFileName).c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(key.st_size, 16);
}

TEST_F(SecretsTest, AStoreWithClearPasswordsIsConvertedWhenOpened) {
  service_->stop();
  exec("UPDATE accounts SET password = 'secret1', verifier = '', sealed_password = ''; "
       "UPDATE meta SET value = 1 WHERE name = 'schema'");
  start({});
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM accounts WHERE password = '' AND verifier <> ''"), 1);
  for (AuthScheme scheme : {AuthScheme::kBasic, AuthScheme::kMd5, AuthScheme::kQumo}) {
    TestClient c = client("converted-" + std::string(auth_type_text(scheme)), scheme);
    SyncResult r = c.sync({});
    EXPECT_TRUE(r.ok) << auth_type_text(scheme) << ": " << r.error;
  }
}

TEST_F(SecretsTest, WrongLoginsMakeTheNextOnesWait) {
  start({"--login-backoff", "400"});
  TestClient wrong(service_->port(), "guesser", kAccount, "not-it", AuthScheme::kBasic);
  TestClient right = client("owner", AuthScheme::kBasic);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(login(wrong), 401) << i;
  // The account now waits, even for the right password...
  EXPECT_EQ(login(right), 503);
  // ...and guessing gets nowhere fast: few guesses are even checked.
  int checked = 0, tries = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    ++tries;
    checked += login(wrong) == 401 ? 1 : 0;
  }
  EXPECT_GT(tries, 50);
  EXPECT_LE(checked, 3);
  // After the wait the right password is taken and the count starts again.
  std::this_thread::sleep_for(std::chrono::milliseconds(6500));
  EXPECT_EQ(login(right), 212);
  EXPECT_EQ(login(wrong), 401);
  EXPECT_EQ(login(right), 212);

  // One address guessing at many accounts waits as well.
  for (int i = 0; i < 21; ++i) {
    TestClient roaming(service_->port(), "roamer", "1999000" + std::to_string(i), "x", AuthScheme::kBasic);
    ASSERT_EQ(login(roaming), 401) << i;
  }
  EXPECT_EQ(login(right), 503);
}

TEST_F(SecretsTest, OthersCannotTurnADevicesNonceOver) {
  TestClient owner = client("nonce-owner", AuthScheme::kMd5);
  ASSERT_TRUE(owner.sync({}).ok);
  std::string kept = owner.nonce();
  ASSERT_FALSE(kept.empty());
  // Messages naming the account from the owner's device: no credentials,
  // and wrong ones.
  for (const char* password : {"", "wrong"}) {
    TestClient other(service_->port(), "nonce-owner", kAccount, password, AuthScheme::kMd5);
    other.set_nonce(kept);
    std::optional<Element> reply = other.send(other.slow_sync_message(*password != '\0'));
    ASSERT_TRUE(reply);
    EXPECT_NE(header_status(*reply), 212);
  }
  EXPECT_EQ(login(owner), 212) << "the owner's nonce was replaced";

  // Nonces are kept for existing accounts only, and a bounded number per account.
  // The store's size is taken with the service stopped, its log written back.
  auto store_size = [&] {
    service_->stop();
    uintmax_t size = std::filesystem::file_size(dir_.path() / "store.db");
    start({});
    return size;
  };
  uintmax_t size_before = store_size();
  for (int i = 0; i < 1000; ++i) {
    TestClient stranger(service_->port(), std::string(250, 'n') + std::to_string(i), i % 2 ? kAccount : "19990000",
                        "", AuthScheme::kMd5);
    ASSERT_TRUE(stranger.send(stranger.slow_sync_message(false)));
  }
  EXPECT_LE(count_rows("SELECT COUNT(*) FROM nonces"), Store::kNoncesPerAccount);
  EXPECT_LT(store_size(), size_before + 64 * 1024) << "before " << size_before;
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM devices"), 0);
}

}  // namespace
}  // namespace qm::service::test
