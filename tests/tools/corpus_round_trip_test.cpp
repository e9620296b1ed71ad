// The real-world corpus through qm_mailstore: every item is imported into a
// profile as a server Add would store it and exported again as a sync sends
// it; per field, what the import carried must come out again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "item_base64.h"
#include "item_generator.h"
#include "item_import.h"
#include "item_text.h"
#include "scoped_time_zone.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

// The value of a slot as the stores read it, with the label's case and
// parameters left aside; a date as the instant it names (the stores write
// some dates in local time and others in UTC).
std::string Value(const pc_sync_item& item, int slot) {
  double date = 0;
  if (item.date(slot, true, date)) return "date " + std::to_string(date);
  return std::string(item.value(slot));
}

// Every value of a dialect text in UTF-8, bodies decoded.
std::set<std::string> WireValues(const std::string& text) {
  std::set<std::string> values;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      if (line.find("ENCODING=BASE64") != std::string::npos) {
        const size_t body_end = text.find("\r\n\r\n", end);
        values.insert(qm::pcsync::base64_decode(text.substr(end, body_end - end)));
        end = body_end == std::string::npos ? text.size() : body_end + 2;
      } else {
        values.insert(line.substr(colon + 1));
      }
    }
    at = end + 2;
  }
  return values;
}

bool IsFixed(int slot) {
  return slot == item_slot::vcard_begin || slot == item_slot::vcard_version || slot == item_slot::vcard_end ||
         slot == item_slot::task_begin || slot == item_slot::task_end || slot == item_slot::event_begin ||
         slot == item_slot::event_end;
}

// The service returns the writer's "Location" label in capitals, the only
// form the parser takes.
std::string AsTheServiceReturnsIt(std::string text) {
  const size_t at = text.find("\r\nLocation;");
  if (at != std::string::npos) text.replace(at + 2, 8, "LOCATION");
  return text;
}

struct round_trip_counts {
  std::map<std::string, std::pair<int, int>> per_field;  // kept, changed
  std::map<std::string, int> outside_code_page;  // fields with characters code page 936 does not hold
};

// Imports each kind's files (one item per file) with qm_mailstore into a new
// profile, exports them again and compares every field of each item.
round_trip_counts RoundTrip(const std::vector<std::pair<std::string, item_kind>>& kinds,
                            const std::map<std::string, std::vector<std::filesystem::path>>& files_of) {
  qm::test::TempDir dir;
  const std::string tool = (qm::test::BinDir() / "qm_mailstore").string();
  const std::string profile = (dir / "profile.db").string();
  round_trip_counts counts;
  for (const auto& [folder, kind] : kinds) {
    const std::string name = qm::mailstore::kind_name(kind);
    std::vector<std::string> arguments = {"--profile", profile, "import", name};
    const std::vector<std::filesystem::path>& files = files_of.at(folder);
    for (const auto& file : files) arguments.push_back(file.string());
    const int status = qm::test::run_program(tool, arguments, (dir / "out").string(), (dir / "err").string());
    const std::string out = qm::test::read_text(dir / "out");
    EXPECT_EQ(status, 0) << qm::test::read_text(dir / "err");
    EXPECT_NE(out.find(std::to_string(files.size()) + " items imported into " + name), std::string::npos) << out;
    EXPECT_EQ(qm::test::run_program(tool, {"--profile", profile, "export", name, (dir / folder).string()},
                                    (dir / "out").string(), (dir / "err").string()),
              0);

    // Which file became which item.
    const std::regex imported("^(.*):[0-9]+: .* imported as ([0-9A-Fa-f]+)");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, imported)) continue;
      const qm::mailstore::foreign_file read = qm::mailstore::read_foreign_items(qm::test::Slurp(m[1].str()));
      EXPECT_EQ(read.items.size(), 1u);
      qm::mailstore::converted_item converted;
      std::string error;
      EXPECT_TRUE(qm::mailstore::convert_item(read.items[0], kind, converted, error));
      const std::filesystem::path exported = dir / folder / (m[2].str() + (kind == item_kind::contact ? ".vcf" : ".vcs"));
      EXPECT_TRUE(std::filesystem::exists(exported)) << exported;
      pc_sync_item sent(kind), back(kind);
      sent.parse(converted.text);
      back.parse(AsTheServiceReturnsIt(qm::test::Slurp(exported)));
      for (int slot = 0; slot < item_slot::luid; ++slot) {
        if (!sent.has_value(slot) || IsFixed(slot)) continue;
        const std::string label = folder + " " + sent.slot[slot].substr(0, sent.slot[slot].find_first_of(";:"));
        auto& [kept, changed] = counts.per_field[label + " (slot " + std::to_string(slot) + ")"];
        double date = 0;
        if (!sent.date(slot, true, date) && !WireValues(converted.text).count(qm::pcsync::wire_from_ansi(back.value(slot))))
          ++counts.outside_code_page[label];
        if (Value(sent, slot) == Value(back, slot)) {
          ++kept;
        } else {
          ++changed;
          std::cout << m[1].str() << ": " << label << " sent \"" << Value(sent, slot) << "\" came back \""
                    << Value(back, slot) << "\"\n";
        }
      }
    }
  }
  for (const auto& [field, n] : counts.per_field) {
    std::cout << field << ": kept " << n.first << ", changed " << n.second << "\n";
    EXPECT_EQ(n.second, 0) << field;
  }
  for (const auto& [field, n] : counts.outside_code_page)
    std::cout << field << ": " << n << " with characters outside code page 936, which arrive as \"?\"\n";
  return counts;
}

TEST(CorpusRoundTrip, EveryItemIsImportedAndExportedWithWhatItCarried) {
  if (qm::test::CorpusDir().empty()) GTEST_SKIP() << "no corpus of real-world items beside the checkout";
  // Local times of the corpus meet a daylight-saving zone.
  qm::test::ScopedTimeZone zone("Europe/Berlin");
  std::map<std::string, std::vector<std::filesystem::path>> files;
  for (const auto& [folder, kind] : qm::test::CorpusKinds()) files[folder] = qm::test::CorpusFiles(folder);
  const round_trip_counts counts = RoundTrip(qm::test::CorpusKinds(), files);
  EXPECT_GE(counts.per_field.size(), 30u);
}

TEST(CorpusRoundTrip, HundredsOfGeneratedItemsComeBackWhole) {
  qm::test::ScopedTimeZone zone("Asia/Shanghai");
  qm::test::TempDir dir;
  std::map<std::string, std::vector<std::filesystem::path>> files;
  for (const auto& [folder, kind] : qm::test::CorpusKinds()) {
    for (int i = 0; i < 300; ++i) {
      const std::filesystem::path file = dir / (folder + std::to_string(i) + ".txt");
      std::ofstream(file, std::ios::binary) << qm::mailstore::generated_item(kind, i);
      files[folder].push_back(file);
    }
  }
  const round_trip_counts counts = RoundTrip(qm::test::CorpusKinds(), files);
  EXPECT_TRUE(counts.outside_code_page.empty());
  // Names, several telephone types, addresses, notes, all-day events,
  // reminders and due dates were all among them.
  for (const char* field : {"contacts N (slot 2)", "contacts TEL (slot 9)", "contacts TEL (slot 12)",
                            "contacts TEL (slot 11)", "contacts ADR (slot 16)", "contacts NOTE (slot 23)",
                            "events X-AllDayEvent (slot 42)", "events X-RMBS (slot 59)", "tasks DUE (slot 26)",
                            "tasks X-COMPLETE (slot 29)"}) {
    ASSERT_TRUE(counts.per_field.count(field)) << field;
    EXPECT_GT(counts.per_field.at(field).first, 20) << field;
  }
}

}  // namespace
