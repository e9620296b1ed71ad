// Test main shared by every test program: each process gets a private
// registry file, a private mail profile and a private home for XDG folders,
// so tests never touch the user's real settings and can run in parallel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "win32/shell.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qm::test::TempDir home;
  const std::string root = home.path().string();
  setenv("QM_REGISTRY", (home.path() / "registry.db").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("QM_MAILSTORE", (home.path() / "profile.db").c_str(), 1);
  unsetenv("QM_MAILSTORE_FAULTS");
  setenv("XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  unsetenv("QM_ACP");
  unsetenv("QM_SYNC_DEBUG");
  // No test opens a real browser or program by accident: a test that means
  // to call ShellExecuteA installs a recorder (host_recorders.h) or, to try
  // the real thing, restores the default handler itself.
  qm::platform::SetShellExecuteHandler([](const qm::platform::ShellExecuteRequest& request) -> INT_PTR {
    ADD_FAILURE() << "ShellExecuteA(\"" << request.file << "\") reached the shell with no recorder installed";
    return SE_ERR_ACCESSDENIED;
  });
  return RUN_ALL_TESTS();
}
