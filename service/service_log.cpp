#include "service_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

namespace qm::service {
namespace {
std::atomic<int> g_level{static_cast<int>(LogLevel::kInfo)};
}

void set_log_level(LogLevel level) { g_level = static_cast<int>(level); }
LogLevel log_level() { return static_cast<LogLevel>(g_level.load()); }

std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxLogText) + 16);
  size_t i = 0;
  for (; i < text.size() && out.size() < kMaxLogText; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i < text.size()) out += "... (" + std::to_string(text.size() - i) + " more bytes)";
  return out;
}

void log_line(LogLevel level, std::string_view text) {
  if (static_cast<int>(level) > g_level.load()) return;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + log_text(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qm::service
