#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "language_library.h"
#include "qm_service_hosts.h"

namespace {

using qm::test::LoadGetString;
using qm::test::Utf8FromGbk;

constexpr int kChinese = 0;
constexpr int kEnglish = 1;
constexpr int kRows = 149;

// The printf conversions of a format text in order ("%%" is no conversion).
std::vector<std::string> Conversions(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    const std::string_view flags_width_length = "-+ #0123456789.hlLqjzt";
    while (end < text.size() && flags_width_length.find(text[end]) != std::string_view::npos) ++end;
    found.push_back(text.substr(i, end - i + 1));
    i = end;
  }
  return found;
}

std::vector<std::string> Repeat(const std::string& conversion, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), conversion);
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What the callers pass to each format text, in their order. Rows not
// listed take no arguments in either language.
struct Placeholders {
  std::vector<std::string> chinese;
  std::vector<std::string> english;
};

std::map<int, Placeholders> ExpectedPlaceholders() {
  // The invitation mail: greeting, then the registration link. The English
  // text names the home page itself and ignores both arguments.
  Placeholders invitation{{"%s", "%s"}, {}};
  // The error report: the error code.
  Placeholders error_report{{"%08x"}, {"%08x"}};
  // One sync-log record: log number, account, mode name, year, month, day,
  // hour, minute, result code, then for contacts, calendar and tasks the
  // local and server adds, replaces, deletes and failures.
  std::vector<std::string> log_record =
      Join({{"%d", "%d", "%s"}, Repeat("%d", 5), {"%08x"}, Repeat("%d", 3 * 8)});
  return {{39, invitation}, {135, error_report}, {143, {log_record, log_record}}};
}

TEST(StringTable, FormatTextsHoldTheCallersPlaceholdersInOrder) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  const auto expected = ExpectedPlaceholders();
  for (int row = 0; row < kRows; ++row) {
    auto it = expected.find(row);
    Placeholders want = it == expected.end() ? Placeholders{} : it->second;
    EXPECT_EQ(Conversions(get_string(kChinese, row)), want.chinese) << "Chinese row " << row;
    EXPECT_EQ(Conversions(get_string(kEnglish, row)), want.english) << "English row " << row;
  }
}

TEST(StringTable, LogRecordFormatsWithTheCallersArguments) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  char buf[4096];
  std::snprintf(buf, sizeof buf, get_string(kEnglish, 143), 1, 12345, "Two-way sync", 2008, 3, 14, 9, 5,
                0xB00Au, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28);
  std::string text = buf;
  EXPECT_EQ(text.substr(0, text.find("Contacts:")),
            "LogId:[1] --- QM:12345 (Two-way sync)\r\nFinishedTime: 2008/3/14 9:5\r\nResult: 0000b00a\r\n\r\n");
  EXPECT_NE(text.find("---Add:1                        ---Add:2\r\n---Mod:3"), std::string::npos);
  EXPECT_NE(text.find("Task:\r\n--Local--                  --Server--\r\n---Add:21 "), std::string::npos);
  EXPECT_NE(text.find("---Fail:27                        ---Fail:28\r\n\r\n---"), std::string::npos);
}

TEST(StringTable, HostRowsCarryTheConfiguredWebHost) {
  const std::string host = QM_WEB_HOST;
  const struct {
    int language;
    int row;
    std::string utf8;
  } cases[] = {
      {kChinese, 39,
       "%s  您好! \r\n  我觉得Qumo所提供的免费手机安全备份服务很不错，建议您不妨开个帐号试试。\r\n\r\n\r\n   "
       "要接受此邀请并注册您的帐户，请访问\r\n%s\r\n\r\n\r\n如果您想了解更加多有关Qumo的信息，请访问\r\nhttp://" +
           host + "/live.htm \r\n\r\n\r\n备注：本邮件由Qumo软件发送。"},
      {kEnglish, 39,
       "i just used software to synchronize my data by REVova, it can restore and store like "
       "contacts、calendar、task、SMS and otherwise data.\r\n do you want to try it?  http://" +
           host},
      {kChinese, 109, "忘记提供同步服务的同步地址？\r\n请访问" + host + "查询有关合作信息."},
      {kEnglish, 109,
       "forgot host name by offer server？\r\n accessing " + host + " and find about information"},
      {kChinese, 113, "忘记提供同步服务的同步数据库？\r\n请访问" + host + "查询有关合作信息."},
      {kEnglish, 113,
       "forgot database name by offer server？\r\n accessing " + host + " and find about information"},
  };
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromGbk(get_string(c.language, c.row)), c.utf8) << c.language << "/" << c.row;
  }
}

// Texts other parts of the product quote, kept with their spelling as shown
// to users.
TEST(StringTable, QuotedTextsKeepTheirExactWording) {
  const struct {
    int language;
    int row;
    const char* utf8;
  } cases[] = {
      {kEnglish, 24, "Configer"},
      {kEnglish, 26, "Reigster"},
      {kChinese, 46, "虚拟内存不足"},
      {kChinese, 48, "无法确定dll文件路径!"},
      {kEnglish, 51, "Unknow error"},
      {kEnglish, 58, "Server sapce is full"},
      {kEnglish, 64, "wbxml format error, not the correct WMXML TEXT"},
      {kChinese, 65, "syncml的格式错误,不是正确格式的sycnml文本"},
      {kEnglish, 77, "received data failure, the connection was disconnet or network problem"},
      {kEnglish, 81, "URL format Illeagl"},
      {kEnglish, 82, "connect was reset ( Remode server disconnet or local network disconnet )"},
      {kChinese, 93, "另一同步过程正在进行当中..."},
      {kEnglish, 115, "in the first you should be to see \"Use Help\" before you try to modification it"},
      {kChinese, 133, "您可以通过\"推荐好友\"把软件推荐给好友"},
      {kEnglish, 134, "Acctually modified the contacts infomation at the computer is quite convenient."},
      {kEnglish, 135,
       "There appears an emergence software error while synchronization in processing.\r\n\r\nError Code: 0x%08x "
       "\r\n\r\nYou can press \"Send\" button to send the error info to our server.\r\nThe sending error info "
       "including:\r\nError Code, Sync Setting, Windows OS Version, Outlook Version and External Info."},
      {kEnglish, 142, "Unknow portocol"},
      {kEnglish, 145, "File already exist, overwrit it?"},
      {kChinese, 146, "你确定要清空记录吗?"},
  };
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromGbk(get_string(c.language, c.row)), c.utf8) << c.language << "/" << c.row;
  }
}

TEST(StringTable, CopyrightIsOneLineInChineseAndTwoInEnglish) {
  GetStringFunction get_string = LoadGetString();
  ASSERT_NE(get_string, nullptr);
  std::string chinese = Utf8FromGbk(get_string(kChinese, 98));
  std::string english = Utf8FromGbk(get_string(kEnglish, 98));
  EXPECT_NE(chinese.find("Qumo"), std::string::npos);
  EXPECT_EQ(chinese.find('\n'), std::string::npos);
  size_t lf = english.find("\r\n");
  ASSERT_NE(lf, std::string::npos);
  EXPECT_EQ(english.rfind("\r\n"), lf);
  EXPECT_EQ(english.substr(0, 9), "Copyright");
  EXPECT_GT(english.size(), lf + 2) << "the credit line is missing";
}

}  // namespace
