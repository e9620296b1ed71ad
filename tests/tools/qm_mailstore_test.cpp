// qm_mailstore on a profile of its own: import, list, show, edit, export,
// delete and clear, with their messages and exit codes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "corpus.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

struct run_result {
  int status;
  std::string out;
  std::string err;
};

class MailstoreTool : public ::testing::Test {
 protected:
  run_result Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--profile", (dir_ / "profile.db").string()});
    const int status = qm::test::run_program((qm::test::BinDir() / "qm_mailstore").string(), arguments,
                                             (dir_ / "out").string(), (dir_ / "err").string());
    return {status, qm::test::read_text(dir_ / "out"), qm::test::read_text(dir_ / "err")};
  }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  // The EntryIDs an import printed, in order.
  static std::vector<std::string> Imported(const std::string& out) {
    std::vector<std::string> ids;
    const std::regex line(" imported as ([0-9A-Fa-f]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
      ids.push_back((*it)[1]);
    return ids;
  }

  static size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

  qm::test::TempDir dir_;
};

constexpr const char* kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nFN:John Doe\r\nNICKNAME:Jo\r\nTEL;TYPE=CELL:+1 555 0101\r\n"
    "EMAIL:john@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E5=B0=8F=E6=98=8E\r\n"
    "TEL;HOME;VOICE:010-1234\r\nNOTE:first\\nsecond\r\nEND:VCARD\r\n";

TEST_F(MailstoreTool, ImportsListsShowsEditsAndDeletesContacts) {
  run_result r = Run({"import", "contacts", Write("cards.vcf", kCards).string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> ids = Imported(r.out);
  ASSERT_EQ(ids.size(), 2u) << r.out;
  EXPECT_NE(r.out.find("cards.vcf:1: \"Doe, John\" imported as " + ids[0] + "; not carried: NICKNAME"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 items imported into contacts"), std::string::npos);

  r = Run({"list", "contacts"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.out), 2u) << r.out;
  EXPECT_NE(r.out.find(ids[0] + "\tDoe, John\t\t+1 555 0101\tjohn@example.com\tchanged "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("王, 小明"), std::string::npos) << r.out;

  r = Run({"show", ids[1]});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Class: contact\n"), std::string::npos);
  EXPECT_NE(r.out.find("LastName: 王\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HomeTelephoneNumber: 010-1234\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Body: first\\nsecond\n"), std::string::npos) << r.out;

  r = Run({"edit", ids[1], "JobTitle=工程师", "Birthday=1980-01-02", "Body=a\\nb"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"show", ids[1]});
  EXPECT_NE(r.out.find("JobTitle: 工程师\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Birthday: 1980-01-02 00:00:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Body: a\\nb\n"), std::string::npos) << r.out;

  // A bad edit saves nothing.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"edit", ids[1], "JobTitle=x", "Nope=1"},
                                              std::vector<std::string>{"edit", ids[1], "JobTitle=x", "Birthday=soon"}}) {
    r = Run(bad);
    EXPECT_EQ(r.status, 1) << bad.back();
    EXPECT_NE(r.err.find("nothing was saved"), std::string::npos) << r.err;
  }
  r = Run({"show", ids[1]});
  EXPECT_NE(r.out.find("JobTitle: 工程师\n"), std::string::npos) << r.out;

  r = Run({"delete", ids[0], "00DEADBEEF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no item 00DEADBEEF"), std::string::npos) << r.err;
  r = Run({"list", "contacts"});
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
  r = Run({"clear", "contacts"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Run({"list", "contacts"}).out, "");
}

TEST_F(MailstoreTool, AMalformedItemIsReportedWithFileAndLineAndTheOthersAreImported) {
  const auto file = Write("broken.vcs",
                          "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:good\nDUE:20240101T000000\nEND:VTODO\n"
                          "BEGIN:VTODO\nSUMMARY:bad\nDUE:tomorrow\nEND:VTODO\n"
                          "BEGIN:VTODO\nSUMMARY:cut\n");
  const run_result r = Run({"import", "tasks", file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(file.string() + ":9: DUE is no date: \"tomorrow\"; the item was not imported"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(file.string() + ":11: no END:VTODO"), std::string::npos) << r.err;
  EXPECT_EQ(Imported(r.out).size(), 1u) << r.out;
  const run_result listed = Run({"list", "tasks"});
  EXPECT_EQ(Lines(listed.out), 1u);
  EXPECT_NE(listed.out.find("due 2024-01-01 00:00:00\topen\tgood"), std::string::npos) << listed.out;
}

TEST_F(MailstoreTool, ExportWritesOneFileAsTheStoreSendsIt) {
  ASSERT_EQ(Run({"import", "contacts", Write("cards.vcf", kCards).string()}).status, 0);
  const run_result r = Run({"export", "contacts", (dir_ / "out-cards").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out-cards")) {
    EXPECT_EQ(entry.path().extension(), ".vcf");
    texts.push_back(qm::test::read_text(entry.path()));
  }
  ASSERT_EQ(texts.size(), 2u);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0],
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Doe;John\r\nTEL;CELL:+1 555 0101\r\n"
            "EMAIL;PREF;INTERNET:john@example.com\r\nEND:VCARD");
}

TEST_F(MailstoreTool, CommandLineAndProfileErrorsHaveTheirOwnExitCodes) {
  EXPECT_EQ(Run({"list"}).status, 2);
  EXPECT_EQ(Run({"import", "notes", "x"}).status, 2);
  const run_result missing = Run({"import", "contacts", (dir_ / "missing.vcf").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.vcf: cannot be read"), std::string::npos);
  EXPECT_EQ(Run({"show", "00DEADBEEF"}).status, 1);
  // A profile that cannot be opened.
  std::filesystem::create_directories(dir_ / "folder.db");
  const int status = qm::test::run_program((qm::test::BinDir() / "qm_mailstore").string(),
                                           {"--profile", (dir_ / "folder.db").string(), "list", "contacts"},
                                           (dir_ / "out").string(), (dir_ / "err").string());
  EXPECT_EQ(status, 3) << qm::test::read_text(dir_ / "err");
}

}  // namespace
