#pragma once

// Reading what the tests' user-interface library recorded (it is loaded by
// path, so its record is reached through its exports).

#include <filesystem>
#include <string>
#include <vector>

#include "qm_ui_navigation.h"

namespace qm::test {

// bin/testlib/qm_test_ui.so, or the build without _SetSyncBar.
std::filesystem::path TestUiLibrary(bool without_sync_bar = false);

class TestUi {
 public:
  explicit TestUi(bool without_sync_bar = false);
  std::vector<std::string> Calls() const;
  void Clear();
  ui_navigation* Navigation() const;
  std::string Contacts() const;
  std::string Report() const;
  void RefuseNavigation(bool refuse);

 private:
  void* library_ = nullptr;
};

}  // namespace qm::test
