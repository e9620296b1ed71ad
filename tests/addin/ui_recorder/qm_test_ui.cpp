// A user-interface library for the add-in's tests: it exports the entry
// points the add-in binds and writes every call down as a line of text
// ("SetSyncBar 10 <text>", "SetQumoWindow 2 1"), keeps the callback block
// it was handed, and copies the contact list and error report it was
// shown. Built once with every export and once without _SetSyncBar, so a
// test can make an entry point miss.

#include <cstdint>
#include <string>
#include <vector>

#include "qm_ui_navigation.h"

#define TEST_UI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::string> calls;
ui_navigation* navigation = nullptr;
std::string contacts;  // "count/capacity: email name; ..."
std::string report;    // "user|code|payload bytes as escaped text"
int navigation_answer = 1;

std::string text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

void wizard_run_finished(int kind, int result) {
  calls.push_back("run_finished " + std::to_string(kind) + " " + std::to_string(result));
}

}  // namespace

TEST_UI_EXPORT int _SetNavigation(ui_navigation* block) {
  calls.push_back("SetNavigation");
  navigation = block;
  block->run_finished = &wizard_run_finished;
  return navigation_answer;
}

TEST_UI_EXPORT int _SetQumoWindow(unsigned kind, int show, void* data) {
  calls.push_back("SetQumoWindow " + std::to_string(kind) + " " + std::to_string(show) + (data ? " data" : ""));
  if (kind == WINDOW_CONTACTS && data != nullptr) {
    const auto* list = static_cast<const contact_list*>(data);
    contacts = std::to_string(list->count) + "/" + std::to_string(list->capacity) + ":";
    for (int i = 0; i < list->count; ++i) {
      contacts += " " + text_or_null(list->entries[i].email) + " " + text_or_null(list->entries[i].name) + ";";
    }
  }
  if (kind == WINDOW_ERROR_REPORT && data != nullptr) {
    const auto* r = static_cast<const error_report*>(data);
    report = text_or_null(r->user) + "|" + std::to_string(static_cast<std::uint32_t>(r->result_code)) + "|";
    for (int i = 0; i < r->payload_length; ++i) {
      const unsigned char c = static_cast<unsigned char>(r->payload[i]);
      report += c == 0 ? std::string("\\0") : std::string(1, static_cast<char>(c));
    }
  }
  return 1;
}

TEST_UI_EXPORT int _SetBar(int percent, const char* text) {
  calls.push_back("SetBar " + std::to_string(percent) + " " + text_or_null(text));
  return 1;
}

#ifndef QM_TEST_UI_WITHOUT_SYNCBAR
TEST_UI_EXPORT int _SetSyncBar(int first, const char* text) {
  calls.push_back("SetSyncBar " + std::to_string(first) + " " + text_or_null(text));
  return 1;
}
#endif

TEST_UI_EXPORT int _SetSyncNetwork(int state) {
  calls.push_back("SetSyncNetwork " + std::to_string(state));
  return 1;
}

TEST_UI_EXPORT int _SetSyncContent(const char* local, const char* server) {
  calls.push_back("SetSyncContent " + text_or_null(local) + " | " + text_or_null(server));
  return 1;
}

// What the tests read back.
TEST_UI_EXPORT const std::vector<std::string>* test_ui_calls() { return &calls; }
TEST_UI_EXPORT void test_ui_clear() {
  calls.clear();
  contacts.clear();
  report.clear();
}
TEST_UI_EXPORT ui_navigation* test_ui_navigation() { return navigation; }
TEST_UI_EXPORT const std::string* test_ui_contacts() { return &contacts; }
TEST_UI_EXPORT const std::string* test_ui_report() { return &report; }
TEST_UI_EXPORT void test_ui_refuse_navigation(int refuse) { navigation_answer = refuse ? 0 : 1; }
