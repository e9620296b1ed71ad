// Quotas: what one session may stage, what one account may hold, the error
// reports one client may leave, and a store held by another process.

#include <sqlite3.h>

#include <fstream>
#include <future>

#include "fixture.h"

namespace qm::service::test {
namespace {

class QuotaTest : public ServiceFixture {
 protected:
  // A contact of about a kilobyte; all of the same size for n below 900.
  static std::string padded_contact(int n) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Quota;Person" + std::to_string(100 + n) + "\r\nNOTE:" + std::string(1000, 'q') +
           "\r\nEND:VCARD\r\n";
  }

  // Counts the statuses of the last run: accepted (2xx) and refused as full (420).
  static std::pair<int, int> outcome(const ClientDatabase& db) {
    int accepted = 0, full = 0;
    for (const auto& [luid, status] : db.statuses) {
      accepted += status >= 200 && status < 300 ? 1 : 0;
      full += status == 420 ? 1 : 0;
    }
    return {accepted, full};
  }
};

TEST_F(QuotaTest, SessionAndAccountQuotasRefuseItemsAsForAFullDevice) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int items;
    int accepted;
  };
  const int size = static_cast<int>(padded_contact(0).size());
  const Case cases[] = {
      {"staging of one session", {"--max-session-bytes", "20000"}, 30, 20000 / size},
      {"items of the account", {"--quota-items", "5"}, 8, 5},
      {"bytes of the account", {"--quota-bytes", "10500"}, 12, 10500 / size},
  };
  int run = 0;
  for (const Case& c : cases) {
    // A fresh account for each case, so each starts empty.
    std::string account = "2000000" + std::to_string(run);
    ASSERT_EQ(run_service_command(dir_.path(), {"account", "create", account, "secret" + std::to_string(run)}), 0);
    start(c.options);
    ClientDatabase contacts("contacts", "cont", "text/x-vcard");
    for (int i = 0; i < c.items; ++i) contacts.add(padded_contact(i));
    TestClient tc(service_->port(), "quota-" + std::to_string(run), account, "secret" + std::to_string(run),
                  AuthScheme::kBasic);
    SyncResult r = tc.sync({&contacts});
    EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    auto [accepted, full] = outcome(contacts);
    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_EQ(full, c.items - c.accepted) << c.what;
    std::string listed;
    ASSERT_EQ(run_service_command(dir_.path(), {"items", "list", account, "cont"}, &listed), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), c.accepted) << c.what;
    ++run;
  }
  // A second device of a full account cannot add either.
  ClientDatabase more("contacts", "cont", "text/x-vcard");
  more.add(padded_contact(99));
  TestClient tc(service_->port(), "quota-second", "20000002", "secret2", AuthScheme::kBasic);
  ASSERT_TRUE(tc.sync({&more}).ok);
  EXPECT_EQ(outcome(more).second, 1);
}

TEST_F(QuotaTest, ErrorReportsAreBoundedInSizeAndNumber) {
  HttpClient http(service_->port());
  auto report = [&](const std::string& uid, size_t bytes) {
    auto answer = http.post("/web/savelog/savelog.jsp?method=post&platform=test&uid=" + uid, "text/plain",
                            std::string(bytes, 'r'));
    return answer ? answer->status : 0;
  };
  EXPECT_EQ(report("big", 300 * 1024), 413);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(report("chatty", 1000), 200) << i;
  EXPECT_EQ(report("chatty", 1000), 429);
  for (int i = 0; i < 180; ++i) ASSERT_EQ(report("uid" + std::to_string(i % 9), 100), 200) << i;
  EXPECT_EQ(report("newcomer", 100), 503);
  std::string listed;
  ASSERT_EQ(run_service_command(dir_.path(), {"reports"}, &listed), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 200);
}

TEST_F(QuotaTest, AStoreHeldByAnotherProcessGivesARetryableAnswer) {
  ClientDatabase contacts("contacts", "cont", "text/x-vcard");
  contacts.add(make_contact("Busy", "Bea", "+1 555 0102"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() / "store.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  TestClient tc = client("busy-device", AuthScheme::kBasic);
  SyncResult r = tc.sync({&contacts});
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(tc.last_answer());
  EXPECT_EQ(tc.last_answer()->status, 503);
  EXPECT_EQ(tc.last_answer()->header("Retry-After"), "5");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  r = tc.sync({&contacts});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(server_items("cont").size(), 1u);
}

TEST_F(QuotaTest, AnImportNeverKeepsASyncWaiting) {
  std::filesystem::path file = dir_.path() / "many.vcf";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 20000; ++i) out << make_contact("Import", "Person" + std::to_string(i), "+1 555 0103") << "\r\n";
  }
  auto import = std::async(std::launch::async, [&] {
    std::string out, err;
    int status = run_service_command(dir_.path(), {"items", "import", kAccount, "cont", file.string()}, &out, &err);
    return status == 0 ? out : err;
  });
  for (int i = 0; i < 5; ++i) {
    ClientDatabase contacts("contacts", "cont", "text/x-vcard");
    contacts.add(make_contact("During", "Dan" + std::to_string(i), "+1 555 0104"));
    TestClient tc = client("import-" + std::to_string(i), AuthScheme::kBasic);
    auto start = std::chrono::steady_clock::now();
    SyncResult r = tc.sync({&contacts});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r.ok) << i << ": " << r.error;
    EXPECT_LT(seconds, 3.0) << i;
  }
  EXPECT_EQ(import.get(), "20000 items imported\n");
}

}  // namespace
}  // namespace qm::service::test
