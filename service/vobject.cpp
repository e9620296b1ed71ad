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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Physical lines without their line ends.
std::vector<std::string_view> physical_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Splits "name;params:value" (the first colon outside quotes).
bool split_property(std::string_view line, VProperty& p) {
  bool quoted = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return false;
  std::string_view head = line.substr(0, colon);
  p.value = std::string(line.substr(colon + 1));
  std::vector<std::string_view> parts;
  size_t start = 0;
  quoted = false;
  for (size_t i = 0; i <= head.size(); ++i) {
    if (i < head.size() && head[i] == '"') quoted = !quoted;
    if (i == head.size() || (head[i] == ';' && !quoted)) {
      parts.push_back(head.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view name = parts.empty() ? std::string_view() : parts[0];
  if (size_t dot = name.find('.'); dot != std::string_view::npos) {
    p.group = std::string(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  p.name = upper(name);
  if (p.name.empty()) return false;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      p.params.emplace_back(upper(part), "");
    } else {
      std::string_view value = part.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      p.params.emplace_back(upper(part.substr(0, eq)), std::string(value));
    }
  }
  return true;
}

bool is_quoted_printable(const VProperty& p) {
  for (const auto& [key, value] : p.params) {
    if (key == "QUOTED-PRINTABLE") return true;
    if (key == "ENCODING" && upper(value) == "QUOTED-PRINTABLE") return true;
  }
  return false;
}

}  // namespace

std::vector<VProperty> parse_vobject(std::string_view text) {
  std::vector<std::string_view> lines = physical_lines(text);
  std::vector<VProperty> out;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].empty() || is_blank(lines[i].front())) {
      ++i;  // an empty line, or a continuation without a line to continue
      continue;
    }
    std::string logical(lines[i++]);
    while (i < lines.size() && !lines[i].empty() && is_blank(lines[i].front())) {
      logical.append(lines[i].substr(1));
      ++i;
    }
    VProperty p;
    if (!split_property(logical, p)) continue;
    if (is_quoted_printable(p)) {
      // A quoted-printable value ending in "=" continues on the next line.
      while (!p.value.empty() && p.value.back() == '=' && i < lines.size()) {
        p.value.pop_back();
        std::string_view next = lines[i++];
        while (!next.empty() && is_blank(next.front())) next.remove_prefix(1);
        p.value.append(next);
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> split_vobjects(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  for (std::string_view line : physical_lines(text)) {
    std::string head = upper(line.substr(0, 6));
    bool begins = head.rfind("BEGIN:", 0) == 0;
    bool ends = upper(line.substr(0, 4)) == "END:";
    if (depth == 0 && !begins) continue;  // text between objects
    current.append(line);
    current.append("\r\n");
    if (begins) ++depth;
    if (ends && --depth == 0) {
      current.resize(current.size() - 2);  // an item text has no final line break
      out.push_back(std::move(current));
      current.clear();
    }
  }
  return out;
}

std::string vobject_content_type(std::string_view text) {
  std::vector<VProperty> props = parse_vobject(text);
  if (props.empty() || props[0].name != "BEGIN") return "";
  std::string kind = upper(props[0].value);
  if (kind == "VCARD") return "text/x-vcard";
  if (kind != "VCALENDAR") return "";
  for (const VProperty& p : props) {
    if (p.name == "VERSION") return p.value == "2.0" ? "text/calendar" : "text/x-vcalendar";
  }
  return "text/x-vcalendar";
}

}  // namespace qm::service
