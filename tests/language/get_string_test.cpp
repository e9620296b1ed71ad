#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "language_library.h"
#include "win32/codepage.h"
#include "win32/module.h"

namespace {

using qm::test::LoadGetString;
using qm::test::Utf8FromGbk;

constexpr int kChinese = 0;
constexpr int kEnglish = 1;
constexpr int kRows = 149;

TEST(GetString, LibraryLoadsByPathAndExportsGetString) {
  HMODULE library = LoadLibraryA(qm::test::LanguageLibraryPath().c_str());
  ASSERT_NE(library, nullptr);
  auto get_string = reinterpret_cast<GetStringFunction>(GetProcAddress(library, "GetString"));
  ASSERT_NE(get_string, nullptr);
  EXPECT_STREQ(get_string(kEnglish, 0), "Error");
  EXPECT_TRUE(FreeLibrary(library));
}

struct Lookup {
  int language;
  int row;
  std::optional<std::string> utf8;  // nullopt: null pointer expected
};

TEST(GetString, LooksUpRowsAndFallsBack) {
  const Lookup cases[] = {
      {0, 0, "错误"},
      {1, 0, "Error"},
      {7, 0, "Error"},  // a language above 1 is English
      {2, 1, "Replace"},
      {INT_MAX, 148, "REVova service"},
      {1, 148, "REVova service"},
      {0, 148, "Qumo 同步服务"},
      {1, 149, std::nullopt},
      {0, 149, std::nullopt},
      {0, 500, std::nullopt},
      {5, INT_MAX, std::nullopt},
      {1, 97, ""},  // empty, not null
      {0, 97, " 条"},
      {0, 96, "更新数据: "},
      {1, 96, "updata: "},
      // Negative rows give null; negative languages are English.
      {0, -1, std::nullopt},
      {1, -1, std::nullopt},
      {-1, -1, std::nullopt},
      {0, INT_MIN, std::nullopt},
      {-1, 0, "Error"},
      {INT_MIN, 148, "REVova service"},
  };
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (const Lookup& c : cases) {
    SCOPED_TRACE(testing::Message() << "GetString(" << c.language << ", " << c.row << ")");
    const char* text = get_string(c.language, c.row);
    if (!c.utf8) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(Utf8FromGbk(text), *c.utf8);
    }
  }
}

TEST(GetString, TextsAreCodePage936Bytes) {
  const struct {
    int language;
    int row;
    const char* bytes;
  } cases[] = {
      {0, 0, "\xB4\xED\xCE\xF3"},                   // 错误
      {0, 97, " \xCC\xF5"},                         // " 条"
      {1, 104, "Have you have REVova ID?"},
  };
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (const auto& c : cases) {
    EXPECT_STREQ(get_string(c.language, c.row), c.bytes) << c.language << "/" << c.row;
  }
  // Full-width punctuation inside English texts: the question mark of the
  // server hint and the enumeration comma of the invitation mail.
  const std::string hint_start = "forgot host name by offer server\xA3\xBF\r\n";
  EXPECT_EQ(std::string(get_string(kEnglish, 109)).substr(0, hint_start.size()), hint_start);
  EXPECT_NE(std::strstr(get_string(kEnglish, 39), "contacts\xA1\xA2" "calendar\xA1\xA2task"), nullptr);
}

TEST(GetString, BothLanguagesHaveAllRowsAndNoMore) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (int language : {kChinese, kEnglish}) {
    for (int row = 0; row < kRows; ++row) {
      EXPECT_NE(get_string(language, row), nullptr) << language << "/" << row;
    }
    EXPECT_EQ(get_string(language, kRows), nullptr) << language;
  }
}

TEST(GetString, ReturnsTheSameConstantTextEveryTime) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(get_string(kChinese, row), get_string(kChinese, row));
    EXPECT_EQ(get_string(kEnglish, row), get_string(kEnglish, row));
    EXPECT_EQ(get_string(2, row), get_string(kEnglish, row));
    EXPECT_EQ(get_string(-3, row), get_string(kEnglish, row));
  }
}

TEST(GetString, EveryTextIsValidCodePage936WithCrLfLineBreaks) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (int language : {kChinese, kEnglish}) {
    for (int row = 0; row < kRows; ++row) {
      SCOPED_TRACE(testing::Message() << "language " << language << " row " << row);
      const char* text = get_string(language, row);
      ASSERT_NE(text, nullptr);
      EXPECT_GT(MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0), 0);
      std::string s = text;
      for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
          EXPECT_TRUE(i > 0 && s[i - 1] == '\r') << "bare LF at " << i;
        }
        if (s[i] == '\r') {
          EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << "bare CR at " << i;
        }
      }
    }
  }
}

}  // namespace
