#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "win32/registry.h"

namespace {

std::string Tool() { return (qm::test::BinDir() / "qm_reg").string(); }

qm::test::ChildResult QmReg(std::vector<std::string> args) {
  args.insert(args.begin(), Tool());
  return qm::test::RunChild(args);
}

// Each test uses a key of its own under HKCU\Software\QmRegTool.
class QmRegTool : public ::testing::Test {
 protected:
  void SetUp() override {
    sub_ = std::string("Software\\QmRegTool\\") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    key_ = "HKCU\\" + sub_;
    RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str()); }

  std::vector<BYTE> Read(const char* name, DWORD* type) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, sub_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return {};
    DWORD size = 0;
    std::vector<BYTE> data;
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
      RegQueryValueExA(key, name, nullptr, type, data.data(), &size);
    }
    RegCloseKey(key);
    return data;
  }

  std::string sub_;
  std::string key_;
};

void ExpectSuccess(const qm::test::ChildResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

void ExpectFailure(const qm::test::ChildResult& r) {
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
}

TEST_F(QmRegTool, AddedValuesAreSeenByTheRegistryAndListedByQuery) {
  ExpectSuccess(QmReg({"add", key_, "/v", "Address", "/d", "http://localhost:8080/sync"}));
  ExpectSuccess(QmReg({"add", key_, "/v", "Port", "/t", "REG_DWORD", "/d", "8080"}));
  ExpectSuccess(QmReg({"add", key_, "/v", "Mask", "/t", "reg_dword", "/d", "0xFFFFFFFF"}));
  ExpectSuccess(QmReg({"add", key_, "/v", "Pass", "/t", "REG_BINARY", "/d", "00a1FF"}));
  ExpectSuccess(QmReg({"add", key_, "/ve", "/d", "Addin Class"}));
  ExpectSuccess(QmReg({"add", key_ + "\\Child"}));

  DWORD type = 0;
  EXPECT_EQ(Read("Address", &type), std::vector<BYTE>(std::begin("http://localhost:8080/sync"),
                                                      std::end("http://localhost:8080/sync")));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Read("Port", &type), (std::vector<BYTE>{0x90, 0x1F, 0, 0}));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Read("Pass", &type), (std::vector<BYTE>{0x00, 0xA1, 0xFF}));
  EXPECT_EQ(type, REG_BINARY);

  auto listed = QmReg({"query", key_});
  ExpectSuccess(listed);
  EXPECT_EQ(listed.out, "\nHKEY_CURRENT_USER\\" + sub_ +
                            "\n"
                            "    Address    REG_SZ    http://localhost:8080/sync\n"
                            "    Port    REG_DWORD    0x1f90\n"
                            "    Mask    REG_DWORD    0xffffffff\n"
                            "    Pass    REG_BINARY    00A1FF\n"
                            "    (Default)    REG_SZ    Addin Class\n"
                            "\n"
                            "HKEY_CURRENT_USER\\" +
                            sub_ + "\\Child\n");

  // One value, found without regard to case and shown as stored.
  auto one = QmReg({"query", "hkey_current_user\\" + sub_, "/v", "PORT"});
  ExpectSuccess(one);
  EXPECT_EQ(one.out, "\nHKEY_CURRENT_USER\\" + sub_ + "\n    Port    REG_DWORD    0x1f90\n\n");
}

TEST_F(QmRegTool, QueryShowsWhatTheProductWrote) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (sub_ + "\\A\\B").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char raw[] = "no terminator";
  ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 13),
            ERROR_SUCCESS);
  RegCloseKey(key);
  auto tree = QmReg({"query", key_, "/s"});
  ExpectSuccess(tree);
  EXPECT_EQ(tree.out, "\nHKEY_CURRENT_USER\\" + sub_ + "\n\nHKEY_CURRENT_USER\\" + sub_ +
                          "\\A\n\nHKEY_CURRENT_USER\\" + sub_ +
                          "\\A\\B\n    Raw    REG_SZ    no terminator\n");
}

TEST_F(QmRegTool, AnExistingValueIsOverwrittenOnlyWithF) {
  ExpectSuccess(QmReg({"add", key_, "/v", "FirstUse", "/t", "REG_DWORD", "/d", "1"}));
  auto refused = QmReg({"add", key_, "/v", "firstuse", "/t", "REG_DWORD", "/d", "0"});
  ExpectFailure(refused);
  EXPECT_NE(refused.err.find("/f"), std::string::npos);
  DWORD type = 0;
  EXPECT_EQ(Read("FirstUse", &type), (std::vector<BYTE>{1, 0, 0, 0}));
  ExpectSuccess(QmReg({"add", key_, "/v", "firstuse", "/t", "REG_DWORD", "/d", "0", "/f"}));
  EXPECT_EQ(Read("FirstUse", &type), (std::vector<BYTE>{0, 0, 0, 0}));
  // Adding a key that exists is no error.
  ExpectSuccess(QmReg({"add", key_}));
}

TEST_F(QmRegTool, DeleteTakesOneValueFreelyAndWholeKeysOnlyWithF) {
  ExpectSuccess(QmReg({"add", key_, "/v", "User", "/d", "12345"}));
  ExpectSuccess(QmReg({"add", key_, "/v", "Pass", "/t", "REG_BINARY", "/d", "0102"}));
  ExpectSuccess(QmReg({"add", key_ + "\\Sub", "/v", "x", "/d", "y"}));

  ExpectSuccess(QmReg({"delete", key_, "/v", "USER"}));
  DWORD type = 0;
  EXPECT_TRUE(Read("User", &type).empty());
  ExpectFailure(QmReg({"delete", key_, "/v", "User"}));  // no longer there

  ExpectFailure(QmReg({"delete", key_, "/va"}));
  ExpectFailure(QmReg({"delete", key_}));
  EXPECT_EQ(Read("Pass", &type), (std::vector<BYTE>{1, 2}));

  ExpectSuccess(QmReg({"delete", key_, "/va", "/f"}));
  EXPECT_TRUE(Read("Pass", &type).empty());
  ExpectSuccess(QmReg({"query", key_ + "\\Sub", "/v", "x"}));  // subkeys stay

  ExpectSuccess(QmReg({"delete", key_, "/f"}));
  ExpectFailure(QmReg({"query", key_}));
  ExpectFailure(QmReg({"delete", key_, "/f"}));
  ExpectFailure(QmReg({"delete", "HKCU", "/f"}));
  HKEY hive = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &hive), ERROR_SUCCESS);
  RegCloseKey(hive);
}

TEST_F(QmRegTool, BadArgumentsFailWithAMessageAndChangeNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", key_},
      {"query"},
      {"query", "HKU\\Software"},
      {"query", "Software\\Qumo"},
      {"query", key_},  // no such key
      {"query", key_, "/v"},
      {"query", key_, "/v", "a", "/ve"},
      {"query", key_, "/x"},
      {"add", key_, "/v", "n", "/t", "REG_DWORD", "/d", "12x"},
      {"add", key_, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", key_, "/v", "n", "/t", "REG_DWORD", "/d", "-1"},
      {"add", key_, "/v", "n", "/t", "REG_DWORD", "/d", "0x100000000"},
      {"add", key_, "/v", "n", "/t", "REG_BINARY", "/d", "abc"},
      {"add", key_, "/v", "n", "/t", "REG_BINARY", "/d", "zz"},
      {"add", key_, "/v", "n", "/t", "REG_MULTI_SZ", "/d", "a"},
      {"add", key_, "/v", "n", "/d", "a", "/d", "b"},
      {"add", key_, "/s"},
      {"add", "HKCU", "/v", "n", "/d", "a"},
      {"add", "HKCU\\\\bad", "/v", "n", "/d", "a"},
      {"delete", key_, "/d", "x"},
  };
  for (const auto& args : cases) {
    auto result = QmReg(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(result.exitCode, 1) << line;
    EXPECT_EQ(result.err.rfind("ERROR: ", 0), 0u) << line << "\n" << result.err;
    if (!args.empty()) {
      EXPECT_EQ(result.out, "") << line;
    }
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub_.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(QmRegTool, PathAndHelp) {
  auto path = QmReg({"--path"});
  ExpectSuccess(path);
  EXPECT_EQ(path.out, std::string(std::getenv("QM_REGISTRY")) + "\n");
  auto help = QmReg({"--help"});
  ExpectSuccess(help);
  EXPECT_NE(help.out.find("qm_reg query"), std::string::npos);
  EXPECT_NE(help.out.find("/f"), std::string::npos);
}

TEST_F(QmRegTool, AcpConvertsBetweenTheTerminalAndTheAnsiCodePage) {
  const std::string utf8 = "Qumo 2008 \xE6\xAD\xA3\xE5\xBC\x8F\xE7\x89\x88";  // 正式版
  const std::string gbk = "Qumo 2008 \xD5\xFD\xCA\xBD\xB0\xE6";
  ExpectSuccess(QmReg({"add", key_, "/v", "Version", "/d", utf8, "/acp"}));
  DWORD type = 0;
  std::vector<BYTE> stored = Read("Version", &type);
  EXPECT_EQ(std::string(stored.begin(), stored.end()), gbk + '\0');
  auto shown = QmReg({"query", key_, "/v", "Version", "/acp"});
  EXPECT_NE(shown.out.find("    Version    REG_SZ    " + utf8 + "\n"), std::string::npos);
  // Without /acp the bytes are shown as stored.
  auto raw = QmReg({"query", key_, "/v", "Version"});
  EXPECT_NE(raw.out.find("    Version    REG_SZ    " + gbk + "\n"), std::string::npos);
  // Text the code page cannot hold is refused rather than mangled.
  ExpectFailure(QmReg({"add", key_, "/v", "Korean", "/d", "\xED\x95\x9C", "/acp"}));
}

}  // namespace
