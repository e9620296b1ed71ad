#include "sync_log_text.h"

#include <cstdio>
#include <string_view>

#include "language_text.h"

namespace qm::ui {

namespace {

constexpr int kLayoutText = 143;
constexpr int kFirstModeText = 136;
constexpr int kUnknownModeText = 142;

// The conversions the layout must hold, in order: log number, account,
// mode name, year, month, day, hour, minute, result, then eight counters
// for each of the three stores.
constexpr std::string_view kLayoutConversions = "ddsdddddxdddddddddddddddddddddddd";

// The conversion letters of a printf format, "%%" skipped. Flags, width and
// precision digits are allowed; anything else (a '*', a length modifier)
// makes the format unusable and gives "?".
std::string conversions_of(std::string_view format) {
  std::string letters;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    while (i < format.size() && std::string_view("-+ #0123456789.").find(format[i]) != std::string_view::npos) ++i;
    if (i >= format.size()) return "?";
    if (format[i] == '%') continue;
    letters += format[i];
  }
  return letters;
}

}  // namespace

std::string sync_type_name(std::int32_t sync_type) {
  if (sync_type >= 200 && sync_type <= 205) {
    const char* name = language_text(kFirstModeText + (sync_type - 200));
    return name ? name : "";
  }
  const char* unknown = language_text(kUnknownModeText);
  return std::string(unknown ? unknown : "") + ":[" + std::to_string(sync_type) + "]";
}

std::string render_log_record(const log_record& r, int log_number) {
  const char* layout = language_text(kLayoutText);
  if (!layout || conversions_of(layout) != kLayoutConversions) return {};
  const std::string mode = sync_type_name(r.sync_type);
  const auto& t = r.finish_time;
  const log_store_counts* stores[] = {&r.contacts, &r.calendar, &r.tasks};
  int n[24];
  for (int s = 0; s < 3; ++s) {
    const log_counters& local = stores[s]->local;
    const log_counters& server = stores[s]->server;
    const int values[8] = {local.adds,    server.adds,    local.replaces, server.replaces,
                           local.deletes, server.deletes, local.failures, server.failures};
    for (int k = 0; k < 8; ++k) n[s * 8 + k] = values[k];
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  auto format = [&](char* out, std::size_t size) {
    return std::snprintf(out, size, layout, log_number, r.account, mode.c_str(), t[0], t[1], t[3], t[4], t[5],
                         r.result, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12],
                         n[13], n[14], n[15], n[16], n[17], n[18], n[19], n[20], n[21], n[22], n[23]);
  };
#pragma GCC diagnostic pop
  const int length = format(nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  format(text.data(), text.size());
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace qm::ui
