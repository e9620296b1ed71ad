#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "win32/module.h"

namespace {

std::string PluginPath() { return (qm::test::BinDir() / "testlib" / "qm_test_plugin.so").string(); }

TEST(Module, LoadsLibraryByPathAndCallsExport) {
  HMODULE lib = LoadLibraryA(PluginPath().c_str());
  ASSERT_NE(lib, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(lib, "qm_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);

  char path[4096];
  DWORD n = GetModuleFileNameA(lib, path, sizeof path);
  EXPECT_EQ(std::string(path, n), PluginPath());
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST(Module, MissingLibraryAndExportReportErrors) {
  EXPECT_EQ(LoadLibraryA("/nonexistent/qm_nothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMODULE lib = LoadLibraryA(PluginPath().c_str());
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(GetProcAddress(lib, "no_such_export"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(lib);
}

TEST(Module, ProgramFileNameTruncatesSafely) {
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);

  char tiny[5];
  n = GetModuleFileNameA(nullptr, tiny, sizeof tiny);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(tiny[4], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
