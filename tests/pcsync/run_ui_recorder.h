#pragma once

// The status handlers' UI calls written down as lines of text, in call
// order: "SetSyncBar 10 text42", "SetSyncContent local=text96 4text97", ...
// Language rows come back as "text<row>" so a test sees which row was used.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc_sync_ui.h"

namespace qm::test {

class run_ui_recorder : public pc_sync_ui {
 public:
  std::vector<std::string> calls;

  std::string text(int row) override { return "text" + std::to_string(row); }
  void set_qumo_window(int kind, int show, void* data) override {
    calls.push_back("SetQumoWindow " + std::to_string(kind) + " " + std::to_string(show) +
                    (data != nullptr ? " data" : ""));
  }
  void set_sync_bar(int first, const std::string& text) override {
    calls.push_back("SetSyncBar " + std::to_string(first) + " " + text);
  }
  void set_sync_network(int active) override {
    calls.push_back("SetSyncNetwork " + std::to_string(active));
  }
  void set_sync_content(const char* local, const char* server) override {
    calls.push_back(std::string("SetSyncContent ") + (local ? "local=" + std::string(local) : "") +
                    (server ? "server=" + std::string(server) : ""));
  }
  void run_finished(int kind, int failed) override {
    calls.push_back("run_finished " + std::to_string(kind) + " " + std::to_string(failed));
  }
  void show_run_error(pc_sync* run, std::uint32_t code) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", code);
    calls.push_back(std::string("show_run_error ") + hex + (run != nullptr ? " run" : ""));
  }
};

}  // namespace qm::test
