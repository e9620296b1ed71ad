/*
 * Tests qumo_register on the registry key kOptions, starting each test from the CleanProfile
 * fixture. It covers reading string values stored with or without a terminator, writing and
 * removing DWORD values, and what happens when the key cannot be opened. Every test calls open
 * before any read, write or remove.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qumo_register.h"
#include "registry_fixture.h"

namespace {

using qm::test::CleanProfile;
using qm::test::kOptions;
using qm::ui::qumo_register;

class QumoRegisterTest : public CleanProfile {};

TEST_F(QumoRegisterTest, ReadsTextsAndGivesEmptyForMissingValues) {
  qm::test::WriteOption("User", std::string("1860471"));
  qm::test::WriteValue(HKEY_CURRENT_USER, kOptions, "Unterminated", REG_SZ, "abc");
  // The NUL is stored as part of the data; the read must drop it and give xyz.
  qm::test::WriteValue(HKEY_CURRENT_USER, kOptions, "Terminated", REG_SZ, std::string("xyz\0", 4));
  qumo_register reg;
  ASSERT_TRUE(reg.open(kOptions));
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c : {Case{"User", "1860471"}, Case{"Unterminated", "abc"}, Case{"Terminated", "xyz"},
                        Case{"NoSuchValue", ""}}) {
    // Seeded with stale text to show that read_text overwrites out, giving an empty string for a
    // missing value instead of leaving it.
    std::string out = "stale";
    EXPECT_EQ(reg.read_text(c.name, out), 1) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
}

TEST_F(QumoRegisterTest, WritesDwordsAndRemovesValues) {
  qm::test::CreateKey(HKEY_CURRENT_USER, kOptions);
  qumo_register reg;
  ASSERT_TRUE(reg.open(kOptions));
  EXPECT_EQ(reg.write_dword("AutoSave", 1), 1);
  EXPECT_EQ(qm::test::ReadDword("AutoSave"), 1u);
  EXPECT_EQ(reg.remove("AutoSave"), 1);
  EXPECT_FALSE(qm::test::ReadValue(HKEY_CURRENT_USER, kOptions, "AutoSave").has_value());
  // Removing a value that is not there is no error and changes nothing.
  qm::test::WriteOption("Pass", std::string("secret"));
  EXPECT_EQ(reg.remove("User"), 1);
  EXPECT_TRUE(qm::test::ReadValue(HKEY_CURRENT_USER, kOptions, "Pass").has_value());
}

TEST_F(QumoRegisterTest, WithoutAKeyReadsNothingAndWritesNothing) {
  qumo_register reg;
  EXPECT_FALSE(reg.open("Software\\Qumo\\No Such Key"));
  EXPECT_FALSE(reg.is_open());
  std::string out = "stale";
  // With no open key, read_text returns 0 and still clears out.
  EXPECT_EQ(reg.read_text("User", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(reg.write_dword("AutoSave", 1), 0);
  EXPECT_EQ(reg.remove("User"), 0);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Qumo\\No Such Key", 0, KEY_READ, &key), ERROR_SUCCESS)
      << "a failed open creates nothing";
}

TEST_F(QumoRegisterTest, ALongValueIsReadUpToTheBuffer) {
  // kBufferSize - 1 characters is the longest value that fits with its terminator, and all of it
  // must come back.
  qm::test::WriteOption("Long", std::string(qumo_register::kBufferSize - 1, 'q'));
  qumo_register reg;
  ASSERT_TRUE(reg.open(kOptions));
  std::string out;
  EXPECT_EQ(reg.read_text("Long", out), 1);
  EXPECT_EQ(out.size(), qumo_register::kBufferSize - 1);
}

}  // namespace
