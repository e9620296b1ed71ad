#include "item_match.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "service_crypto.h"
#include "vobject.h"

namespace qm::service {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_stamp(std::string_view name) {
  static const std::set<std::string_view> kStamps = {"VERSION", "PRODID",    "REV",      "UID",
                                                      "LAST-MODIFIED", "CREATED", "DCREATED", "DTSTAMP",
                                                      "SEQUENCE", "X-IRMC-LUID"};
  return kStamps.count(name) > 0;
}

// Time-zone descriptions a calendar client adds on its own.
bool is_zone(std::string_view name) { return name == "TZ" || name == "DAYLIGHT"; }

bool is_structured(std::string_view name) { return name == "N" || name == "ADR" || name == "ORG"; }

// Value text: decoded, unescaped, without blanks; structured values keep
// their components but lose empty ones at the end.
std::string normalise_value(const VProperty& p) {
  std::string raw = p.value;
  for (const auto& [key, value] : p.params) {
    std::string v = upper(value);
    if (key == "QUOTED-PRINTABLE" || (key == "ENCODING" && v == "QUOTED-PRINTABLE")) {
      raw = quoted_printable_decode(raw);
    } else if (key == "BASE64" || (key == "ENCODING" && (v == "BASE64" || v == "B"))) {
      raw = base64_decode(raw);
    }
  }
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\\' && i + 1 < raw.size()) {
      char next = raw[++i];
      if (next == 'n' || next == 'N') continue;  // an escaped line break is a blank
      if (next == ';' && is_structured(p.name)) {
        out += "\\;";
        continue;
      }
      out += next;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    out += c;
  }
  // A value of separators only ("GEO:;", "ADR:;;;;;;") is no value.
  if (out.find_first_not_of(';') == std::string::npos) out.clear();
  if (is_structured(p.name)) {
    while (!out.empty() && out.back() == ';') out.pop_back();
  }
  return out;
}

std::string normalise_params(const VProperty& p) {
  std::vector<std::string> params;
  for (const auto& [key, value] : p.params) {
    if (key == "ENCODING" || key == "CHARSET" || key == "QUOTED-PRINTABLE" || key == "BASE64" || key == "8BIT") continue;
    std::string k = key, v = upper(value);
    if (v.empty()) {
      v = k;  // a bare vCard 2.1 parameter is a type
      k = "TYPE";
    }
    size_t start = 0;
    while (start <= v.size()) {
      size_t comma = v.find(',', start);
      std::string one = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!one.empty()) params.push_back(k + "=" + one);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  std::sort(params.begin(), params.end());
  params.erase(std::unique(params.begin(), params.end()), params.end());
  std::string out;
  for (const std::string& param : params) out += ";" + param;
  return out;
}

}  // namespace

std::string normalise_item(std::string_view data) {
  std::vector<VProperty> props = parse_vobject(data);
  if (props.empty() || props.front().name != "BEGIN") {
    std::string plain;
    for (char c : data) {
      if (c != '\r') plain += c;
    }
    while (!plain.empty() && plain.back() == '\n') plain.pop_back();
    return plain;
  }
  // FN is the display form of N; clients derive one from the other. Some
  // calendar clients repeat the SUMMARY as DESCRIPTION.
  bool has_name = false;
  std::vector<std::string> summaries;
  for (const VProperty& p : props) {
    has_name = has_name || (p.name == "N" && !normalise_value(p).empty());
    if (p.name == "SUMMARY") summaries.push_back(normalise_value(p));
  }
  std::vector<std::string> lines;
  lines.reserve(props.size());
  for (const VProperty& p : props) {
    if (is_stamp(p.name) || is_zone(p.name) || p.name.rfind("X-EVOLUTION-", 0) == 0) continue;
    if (has_name && p.name == "FN") continue;
    std::string value = normalise_value(p);
    if (p.name == "DESCRIPTION" && std::find(summaries.begin(), summaries.end(), value) != summaries.end()) continue;
    if (p.name == "BEGIN" || p.name == "END") value = upper(value);
    if (value.empty()) continue;
    lines.push_back(p.name + normalise_params(p) + ":" + value);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

std::string match_key_of(std::string_view normalised) {
  // FNV-1a, 64 bits.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : normalised) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kHex[hash & 0xF];
    hash >>= 4;
  }
  return out;
}

}  // namespace qm::service
