#pragma once

// What the host's tests share: one QApplication for the process, a fresh
// mail profile and a clean add-in registry for each test, the test add-in
// registered through regsvr32, and what the add-in noted.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "host_recorders.h"
#include "temp_dir.h"

namespace qm::test {

class HostTest : public testing::Test {
 public:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs regsvr32 /s on the test add-in; its exit code.
  int RegisterTestAddin(bool unregister = false);
  static std::string AddinModule();
  // The test add-in's settings (HKCU "Software\QmTestAddin").
  void SetAddinSetting(const char* name, const std::string& value);
  void SetAddinFlag(const char* name, DWORD value);
  std::string AddinEvents();
  // The "LoadBehavior" of an add-in key; -1 when absent.
  long LoadBehavior(const std::string& progId);
  void SetString(HKEY root, const std::string& key, const char* name, const std::string& value);
  void SetDword(HKEY root, const std::string& key, const char* name, DWORD value);
  static void ProcessEvents();

  TempDir dir_;
  std::unique_ptr<MessageBoxRecorder> boxes_;
};

}  // namespace qm::test
