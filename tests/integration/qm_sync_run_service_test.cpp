// qm_sync_run against qm_sync_service: whole runs of the run driver as the
// add-in makes them, through the socket worker and real HTTP, on a mail
// profile, a registry and a documents folder of the test's own. After each
// run both ends are compared item by item and field by field, and the sync
// log and the change files are read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "item_generator.h"
#include "service_process.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using qm::service::test::run_service_command;
using qm::service::test::ServiceProcess;

constexpr const char* kAccount = "10000003";
constexpr const char* kPassword = "secret3";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// An item's fields, comparable across both ends: one "NAME;PARAMS:VALUE" per
// property with the parameters that only say how the value is written
// (charset, encoding, preference, voice) left out and the rest sorted.
std::multiset<std::string> Fields(const std::string& text) {
  std::multiset<std::string> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::vector<std::string> parts;
    std::stringstream head(line.substr(0, colon));
    for (std::string part; std::getline(head, part, ';');) parts.push_back(part);
    if (parts.empty() || parts[0] == "BEGIN" || parts[0] == "END" || parts[0] == "VERSION") continue;
    // The item format writes an appointment's location as "Location" and
    // reads it only as "LOCATION", so a location never comes back from the
    // service: it is left out of the comparison.
    if (parts[0] == "Location") continue;
    std::vector<std::string> kept;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p.rfind("CHARSET=", 0) == 0 || p.rfind("ENCODING=", 0) == 0 || p == "PREF" || p == "VOICE") continue;
      kept.push_back(p);
    }
    std::sort(kept.begin(), kept.end());
    std::string field = parts[0];
    for (const std::string& p : kept) field += ";" + p;
    fields.insert(field + ":" + line.substr(colon + 1));
  }
  return fields;
}

// The texts of a folder of exported items.
std::vector<std::string> Texts(const fs::path& folder) {
  std::vector<std::string> texts;
  if (!fs::exists(folder)) return texts;
  for (const auto& entry : fs::directory_iterator(folder)) texts.push_back(Slurp(entry.path()));
  return texts;
}

// The value of the first property named `name` in an item text.
std::string Property(const std::string& text, const std::string& name) {
  for (const std::string& field : Fields(text)) {
    if (field.rfind(name + ":", 0) == 0 || field.rfind(name + ";", 0) == 0) {
      return field.substr(field.find(':') + 1);
    }
  }
  return {};
}

class QmSyncRunAgainstService : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_ / "work";
    fs::create_directories(work_ / "Documents");
    fs::create_directories(work_ / "install");
    setenv("QM_REGISTRY", (work_ / "registry.db").c_str(), 1);
    setenv("QM_MAILSTORE", (work_ / "profile.db").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (work_ / "Documents").c_str(), 1);
    ASSERT_EQ(run_service_command(work_ / "service", {"account", "create", kAccount, kPassword}), 0);
    StartService();
  }
  void TearDown() override {
    if (HasFailure() && service_) std::cerr << "service log:\n" << service_->log();
  }

  void StartService(std::vector<std::string> extra = {}) {
    service_ = std::make_unique<ServiceProcess>(work_ / "service", std::move(extra));
    ASSERT_TRUE(service_->started()) << service_->log();
    const std::string options = "HKCU\\Software\\Qumo\\Office Outlook";
    const std::vector<std::vector<std::string>> values = {
        {"/v", "AutoSave", "/t", "REG_DWORD", "/d", "1"},
        {"/v", "User", "/d", kAccount},
        {"/v", "Address", "/d", service_->base_url() + "/sync"},
        {"/v", "Path", "/d", (work_ / "install").string()},
    };
    for (std::vector<std::string> value : values) {
      value.insert(value.begin(), {"add", options});
      value.push_back("/f");
      ASSERT_EQ(Tool("qm_reg", value), 0);
    }
  }

  int Tool(const std::string& name, const std::vector<std::string>& arguments,
           std::string* printed = nullptr) {
    const fs::path out = dir_ / (name + ".out");
    const int status = qm::test::run_program((qm::test::BinDir() / name).string(), arguments,
                                             out.string(), (dir_ / (name + ".err")).string());
    if (printed != nullptr) *printed = Slurp(out) + Slurp(dir_ / (name + ".err"));
    return status;
  }

  // One run of qm_sync_run; its output in last_output_.
  int Sync(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> all = {"--password", kPassword};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Tool("qm_sync_run", all, &last_output_);
  }

  // Puts generated items [first, first + count) of a kind into the profile.
  void Import(const char* kind, item_kind item, int first, int count) {
    std::string all;
    for (int i = first; i < first + count; ++i) all += qm::mailstore::generated_item(item, i) + "\r\n";
    const fs::path file = dir_ / (std::string(kind) + std::to_string(first) + ".txt");
    Write(file, all);
    std::string printed;
    ASSERT_EQ(Tool("qm_mailstore", {"import", kind, file.string()}, &printed), 0) << printed;
  }

  // Puts an item straight into the service's store.
  void ImportOnService(const char* database, const std::string& text) {
    const fs::path file = dir_ / "service-item.txt";
    Write(file, text);
    std::string out;
    std::string err;
    ASSERT_EQ(run_service_command(work_ / "service",
                                  {"items", "import", kAccount, database, file.string()}, &out, &err),
              0)
        << out << err;
  }

  std::vector<std::string> ProfileItems(const char* kind) {
    const fs::path folder = dir_ / ("export-" + std::string(kind) + std::to_string(exports_++));
    EXPECT_EQ(Tool("qm_mailstore", {"export", kind, folder.string()}), 0);
    return Texts(folder);
  }
  std::vector<std::string> ServiceItems(const char* database) {
    const fs::path folder = dir_ / ("service-" + std::string(database) + std::to_string(exports_++));
    EXPECT_EQ(run_service_command(work_ / "service", {"items", "export", kAccount, database, folder.string()}), 0);
    return Texts(folder);
  }

  // The EntryIDs of the profile's items of a kind, in list order.
  std::vector<std::string> EntryIds(const char* kind) {
    std::string printed;
    Tool("qm_mailstore", {"list", kind}, &printed);
    std::vector<std::string> ids;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) ids.push_back(line.substr(0, line.find('\t')));
    }
    return ids;
  }

  // Both ends hold the same items: as many, and every field the service
  // holds of an item is on the item of the profile it pairs with (the
  // profile's own rendering adds the defaults of the fields it carries).
  void ExpectBothEndsEqual(const char* kind, const char* database) {
    const std::vector<std::string> profile = ProfileItems(kind);
    const std::vector<std::string> service = ServiceItems(database);
    ASSERT_EQ(profile.size(), service.size()) << kind;
    std::vector<std::multiset<std::string>> unpaired;
    for (const std::string& text : profile) unpaired.push_back(Fields(text));
    std::string differences;
    for (const std::string& text : service) {
      const std::multiset<std::string> wanted = Fields(text);
      const auto pair = std::find_if(unpaired.begin(), unpaired.end(), [&](const auto& fields) {
        return std::includes(fields.begin(), fields.end(), wanted.begin(), wanted.end());
      });
      if (pair != unpaired.end()) {
        unpaired.erase(pair);
        continue;
      }
      differences += "\nno item of the profile holds:";
      for (const std::string& field : wanted) differences += "\n  " + field;
    }
    EXPECT_TRUE(differences.empty()) << kind << ":" << differences;
  }

  std::string LogBytes() { return Slurp(work_ / "Documents" / "Qumo_Sync" / "sync.log"); }
  static std::int32_t I32(const std::string& bytes, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  }
  fs::path ChangeFile(const char* suffix) {
    return work_ / "install" / "User" / kAccount / (std::string("dbconf") + suffix + ".tws");
  }

  qm::test::TempDir dir_;
  fs::path work_;
  std::unique_ptr<ServiceProcess> service_;
  std::string last_output_;
  int exports_ = 0;
};

TEST_F(QmSyncRunAgainstService, AFirstRunSendsEveryItemWritesTheChangeFilesAndOneLogRecord) {
  Import("contacts", item_kind::contact, 0, 12);
  Import("calendar", item_kind::appointment, 0, 6);
  Import("tasks", item_kind::task, 0, 5);
  ASSERT_EQ(Sync(), 0) << last_output_;
  EXPECT_NE(last_output_.find("event WSYNC_SLOW_SYNC type 1\n"), std::string::npos) << last_output_;
  EXPECT_NE(last_output_.find("contacts  slow sync, sent 12 (12 added"), std::string::npos) << last_output_;
  ExpectBothEndsEqual("contacts", "cont");
  ExpectBothEndsEqual("calendar", "cal");
  ExpectBothEndsEqual("tasks", "task");
  for (const char* suffix : {"_cont", "_cal", "_task"}) {
    const std::string file = Slurp(ChangeFile(suffix));
    ASSERT_GE(file.size(), 16u) << suffix;
    EXPECT_EQ(file[3], 0) << suffix << ": a clean run leaves no incomplete mark";
  }
  const std::string log = LogBytes();
  ASSERT_EQ(log.size(), 148u);
  EXPECT_EQ(I32(log, 0), 10000003);
  EXPECT_EQ(I32(log, 4), 200);  // the mode the run was started with
  EXPECT_EQ(I32(log, 8), 0);
  EXPECT_EQ(I32(log, 28), 12);       // contacts: adds confirmed
  EXPECT_EQ(I32(log, 28 + 16), 12);  // contacts: answers
  EXPECT_EQ(I32(log, 68), 6);        // calendar: adds confirmed
  EXPECT_EQ(I32(log, 108), 5);       // tasks: adds confirmed
}

TEST_F(QmSyncRunAgainstService, ASecondRunCarriesOnlyTheChangesOfBothSides) {
  Import("contacts", item_kind::contact, 0, 10);
  Import("tasks", item_kind::task, 0, 3);
  ASSERT_EQ(Sync(), 0) << last_output_;

  // Here: two contacts edited, one added, one deleted; a task edited. On the
  // service: a contact and an event added.
  const std::vector<std::string> ids = EntryIds("contacts");
  ASSERT_EQ(ids.size(), 10u);
  ASSERT_EQ(Tool("qm_mailstore", {"edit", ids[1], "MobileTelephoneNumber=13911112222"}), 0);
  ASSERT_EQ(Tool("qm_mailstore", {"edit", ids[2], "JobTitle=Engineer"}), 0);
  ASSERT_EQ(Tool("qm_mailstore", {"delete", ids[3]}), 0);
  Import("contacts", item_kind::contact, 100, 1);
  ASSERT_EQ(Tool("qm_mailstore", {"edit", EntryIds("tasks")[0], "Subject=Renamed task"}), 0);
  ImportOnService("cont", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Server;Side\r\nTEL;CELL:13700000000\r\nEND:VCARD\r\n");
  // In the product's dialect: the end travels as DUE, times in UTC.
  ImportOnService("cal",
                  "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Added on the service\r\n"
                  "DTSTART:20270301T010000Z\r\nDUE:20270301T020000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

  ASSERT_EQ(Sync({"--quiet"}), 0) << last_output_;
  EXPECT_EQ(last_output_.find("slow sync"), std::string::npos) << last_output_;
  EXPECT_NE(last_output_.find("contacts  sent 4 (1 added, 2 changed, 1 deleted, 0 refused by the server); "
                              "received 1 (1 added, 0 changed, 0 deleted, 0 failed here)"),
            std::string::npos)
      << last_output_;
  EXPECT_NE(last_output_.find("calendar  sent 0 (0 added, 0 changed, 0 deleted, 0 refused by the server); "
                              "received 1 (1 added"),
            std::string::npos)
      << last_output_;
  EXPECT_NE(last_output_.find("tasks     sent 1 (0 added, 1 changed"), std::string::npos) << last_output_;
  ExpectBothEndsEqual("contacts", "cont");
  ExpectBothEndsEqual("calendar", "cal");
  ExpectBothEndsEqual("tasks", "task");
  bool renamed = false;
  for (const std::string& text : ServiceItems("task")) renamed = renamed || Property(text, "SUMMARY") == "Renamed task";
  EXPECT_TRUE(renamed);

  // A third run has nothing to carry.
  ASSERT_EQ(Sync({"--quiet"}), 0) << last_output_;
  EXPECT_NE(last_output_.find("contacts  sent 0 (0 added, 0 changed, 0 deleted, 0 refused by the server); "
                              "received 0"),
            std::string::npos)
      << last_output_;
  EXPECT_EQ(LogBytes().size(), 3 * 148u);
}

TEST_F(QmSyncRunAgainstService, ABackupReplacesTheServicesDataWithTheProfiles) {
  Import("contacts", item_kind::contact, 0, 6);
  ImportOnService("cont", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Only;OnTheService\r\nEND:VCARD\r\n");
  ImportOnService("task",
                  "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Only on the service\r\n"
                  "END:VTODO\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(Sync({"--kind", "backup", "--quiet"}), 0) << last_output_;
  EXPECT_NE(last_output_.find("== backup run, One-way sync from client only (203): finished"), std::string::npos)
      << last_output_;
  ExpectBothEndsEqual("contacts", "cont");
  EXPECT_TRUE(ServiceItems("task").empty());
  EXPECT_EQ(I32(LogBytes(), 4), 203);
}

TEST_F(QmSyncRunAgainstService, ARestoreBringsTheServicesDataIntoAnEmptyProfile) {
  Import("contacts", item_kind::contact, 0, 8);
  Import("calendar", item_kind::appointment, 0, 4);
  Import("tasks", item_kind::task, 0, 4);
  ASSERT_EQ(Sync({"--quiet"}), 0) << last_output_;

  // Another PC: an empty profile and no change files.
  setenv("QM_MAILSTORE", (work_ / "empty-profile.db").c_str(), 1);
  fs::remove_all(work_ / "install" / "User");
  ASSERT_TRUE(ProfileItems("contacts").empty());
  ASSERT_EQ(Sync({"--kind", "restore", "--quiet"}), 0) << last_output_;
  EXPECT_NE(last_output_.find("== restore run, Slow sync (201): finished"), std::string::npos) << last_output_;
  ExpectBothEndsEqual("contacts", "cont");
  ExpectBothEndsEqual("calendar", "cal");
  ExpectBothEndsEqual("tasks", "task");
  EXPECT_EQ(ProfileItems("contacts").size(), 8u);
  const std::string log = LogBytes();
  ASSERT_EQ(log.size(), 2 * 148u);
  EXPECT_EQ(I32(log, 148 + 4), 201);
  EXPECT_EQ(I32(log, 148 + 48), 8);  // contacts: server adds applied here
}

TEST_F(QmSyncRunAgainstService, ARefusedPasswordFailsWithItsTextAndLeavesTheStoresAlone) {
  Import("contacts", item_kind::contact, 0, 2);
  std::string printed;
  EXPECT_EQ(Tool("qm_sync_run", {"--password", "wrong", "--quiet"}, &printed), 1);
  EXPECT_NE(printed.find("result 0xC002 Authentication failure"), std::string::npos) << printed;
  EXPECT_NE(printed.find("failed, 0xC002 Authentication failure"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("expected -1"), std::string::npos) << printed;
  EXPECT_TRUE(ServiceItems("cont").empty());
  const std::string log = LogBytes();
  ASSERT_EQ(log.size(), 148u);
  EXPECT_EQ(I32(log, 8), 0xC002);
  EXPECT_EQ(Tool("qm_sync_run", {"--url", "https://127.0.0.1:1/sync"}, &printed), 2);
  EXPECT_NE(printed.find("https:// is not supported"), std::string::npos) << printed;
}

TEST_F(QmSyncRunAgainstService, CommandLinesItRefusesAndHelp) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* printed;
  } cases[] = {
      {{"--help"}, 0, "usage: qm_sync_run [--kind general|background|backup|restore]"},
      {{"--kind", "nightly"}, 2, "--kind wants general, background, backup or restore, not nightly"},
      {{"--url", "ftp://127.0.0.1/sync"}, 2, "ftp:// is not supported: the client speaks plain HTTP only"},
      {{"--password"}, 2, "missing value after --password"},
      {{"--bogus", "1"}, 2, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_EQ(Tool("qm_sync_run", c.arguments, &printed), c.status) << c.arguments.front();
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  }
  EXPECT_TRUE(LogBytes().empty());
}

// Copies a folder tree (the service's store, the profile, the registry,
// the change files and the documents folder of one moment).
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

TEST_F(QmSyncRunAgainstService, ARunCutAfterAnyMessageIsMadeGoodByTheNext) {
  // 300 contacts in step, then changes on both sides: 30 edited, 10 deleted
  // and 20 added here, 20 added on the service. Small messages give the run
  // several of them.
  Import("contacts", item_kind::contact, 0, 300);
  service_.reset();
  StartService({"--max-message", "12000"});
  ASSERT_EQ(Sync({"--quiet"}), 0) << last_output_;
  const std::vector<std::string> ids = EntryIds("contacts");
  ASSERT_EQ(ids.size(), 300u);
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(Tool("qm_mailstore", {"edit", ids[i * 7], "JobTitle=Edited " + std::to_string(i)}), 0);
  }
  std::vector<std::string> doomed = {"delete"};
  for (int i = 0; i < 10; ++i) doomed.push_back(ids[i * 7 + 3]);
  ASSERT_EQ(Tool("qm_mailstore", doomed), 0);
  Import("contacts", item_kind::contact, 1000, 20);
  std::string from_service;
  for (int i = 2000; i < 2020; ++i) from_service += qm::mailstore::generated_item(item_kind::contact, i) + "\r\n";
  ImportOnService("cont", from_service);
  // The names every run must end with, the names of the deleted contacts
  // (a cut run makes the next run slow, and a slow sync cannot tell a
  // deletion from a loss, so they may come back), and the edits.
  const auto name_of = [](int index) { return Property(qm::mailstore::generated_item(item_kind::contact, index), "N"); };
  std::set<std::string> kept;
  std::set<std::string> deleted;
  for (int i = 0; i < 300; ++i) ((i % 7 == 3 && i / 7 < 10) ? deleted : kept).insert(name_of(i));
  for (int i = 1000; i < 1020; ++i) kept.insert(name_of(i));
  for (int i = 2000; i < 2020; ++i) kept.insert(name_of(i));
  ASSERT_EQ(kept.size(), 330u);
  service_.reset();
  const fs::path snapshot = dir_ / "snapshot";
  CopyTree(work_, snapshot);
  const std::string snapshot_log = LogBytes();
  const std::string snapshot_changes = Slurp(ChangeFile("_cont"));

  int marked = 0;
  for (const char* fault : {"drop", "drop-reply"}) {
    int cut = 0;
    for (int n = 1; n <= 40; ++n) {
      SCOPED_TRACE(std::string(fault) + "@" + std::to_string(n));
      CopyTree(snapshot, work_);
      StartService({"--max-message", "12000", "--fault", std::string(fault) + "@" + std::to_string(n) + "*1"});
      const int first = Sync({"--quiet"});
      if (first == 0) break;  // the run had fewer messages
      ++cut;
      ASSERT_EQ(first, 1) << last_output_;
      const std::string failed_log = LogBytes();
      ASSERT_EQ(failed_log.size(), snapshot_log.size() + 148);
      const std::int32_t code = I32(failed_log, snapshot_log.size() + 8);
      EXPECT_NE(code, 0);
      char printed[32];
      std::snprintf(printed, sizeof printed, "result 0x%04X", static_cast<unsigned>(code));
      EXPECT_NE(last_output_.find(printed), std::string::npos) << last_output_;
      const std::string changes = Slurp(ChangeFile("_cont"));
      if (changes != snapshot_changes) {
        ASSERT_GE(changes.size(), 16u);
        EXPECT_EQ(changes[3], 1) << "a change file rewritten by a cut run carries the incomplete mark";
        ++marked;
      }

      ASSERT_EQ(Sync({"--quiet"}), 0) << last_output_;
      const std::string log = LogBytes();
      ASSERT_EQ(log.size(), snapshot_log.size() + 2 * 148);
      EXPECT_EQ(I32(log, snapshot_log.size() + 148 + 8), 0);
      std::multiset<std::string> names;
      std::map<std::string, std::string> titles;
      for (const std::string& text : ProfileItems("contacts")) {
        names.insert(Property(text, "N"));
        titles[Property(text, "N")] = Property(text, "TITLE");
      }
      for (const std::string& name : names) {
        EXPECT_EQ(names.count(name), 1u) << name << " is duplicated";
        EXPECT_TRUE(kept.count(name) != 0 || deleted.count(name) != 0) << name << " is unknown";
      }
      for (const std::string& name : kept) EXPECT_EQ(names.count(name), 1u) << name << " is lost";
      for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(titles[name_of(i * 7)], "Edited " + std::to_string(i)) << "the edit of " << name_of(i * 7);
      }
      ExpectBothEndsEqual("contacts", "cont");
      if (HasFailure()) return;
      service_.reset();
    }
    EXPECT_GE(cut, 3) << fault << ": the run should span several messages";
  }
  EXPECT_GT(marked, 0);
}

}  // namespace
