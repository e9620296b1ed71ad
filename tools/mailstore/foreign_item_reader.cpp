/*
 * Reads vCard and iCalendar text into items, collecting per-line errors instead of stopping at the
 * first. The text is cut into numbered physical lines, and unfold rejoins them into logical lines:
 * folded continuations, bare base64 blocks and quoted-printable soft breaks. The reader walks
 * those lines. BEGIN and END push and pop a stack of frames, and every other line goes through
 * parse_property, which separates the name, types and parameters, decodes the transfer encoding
 * and converts the character set to UTF-8. A property is attached to the innermost open item or to
 * the enclosing calendar, and only items that close without any error reach the result.
 */
#include "foreign_item_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "base64.h"
#include "quoted_printable.h"

namespace qm::mailstore {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Only spaces and tabs are removed; carriage returns have already been cut off by split_lines.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only `text` is upper-cased, so `what` must already be written in upper case.
bool contains_upper(std::string_view text, std::string_view what) {
  return upper(text).find(what) != std::string::npos;
}

// The text is a view into the caller's buffer, so the input must outlive every line. Numbers start
// at 1.
struct physical_line {
  std::string_view text;
  int number;
};

// Both LF and CRLF endings work. For "A\r\nB" the result is {"A",1},{"B",2}. A trailing newline
// adds no empty last line, but blank lines inside the text are kept and keep their numbers.
std::vector<physical_line> split_lines(std::string_view text) {
  std::vector<physical_line> lines;
  int number = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    start = next;
  }
  return lines;
}

// The name part ends at the first ":" outside double quotes.
size_t name_end(std::string_view line) {
  // Every double quote toggles the state and there is no escape. For `X;P="a:b":v` the result is
  // 9, the colon after the closing quote.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

bool is_base64_text(std::string_view line) {
  // Whitespace is not part of the alphabet, so callers trim the line first.
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
  });
}

// A logical line takes the number of its first physical line, so errors point at where the
// property begins.
struct logical_line {
  std::string text;
  int number = 0;
  bool malformed = false;  // neither a property nor a continuation
};

bool is_quoted_printable_line(const std::string& line) {
  const size_t end = name_end(line);
  // Only the name part is searched, so a bare QUOTED-PRINTABLE and ENCODING=QUOTED-PRINTABLE both
  // match.
  return end != std::string::npos && contains_upper(std::string_view(line).substr(0, end), "QUOTED-PRINTABLE");
}

bool is_base64_line(const std::string& line) {
  // Without a colon there is no name part, so the line cannot announce an encoding.
  const size_t end = name_end(line);
  if (end == std::string::npos) return false;
  const std::string name = upper(std::string_view(line).substr(0, end));
  return name.find("BASE64") != std::string::npos || name.find("ENCODING=B") != std::string::npos;
}

// Joins folded lines and quoted-printable soft line breaks.
std::vector<logical_line> unfold(std::string_view text) {
  std::vector<logical_line> lines;
  const std::vector<physical_line> physical = split_lines(text);
  for (size_t i = 0; i < physical.size(); ++i) {
    std::string_view line = physical[i].text;
    // Blank lines are dropped here, which also ends any base64 block that came before them.
    if (line.empty()) continue;
    // Only the single leading space or tab is removed before appending, following the folding
    // rule.
    if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back().text += line.substr(1);
      continue;
    }
    // A colon-less line counts as base64 data only when the previous property declares base64 and
    // the trimmed line uses only that alphabet. Otherwise it is kept, flagged, so handle can
    // report it with its line number.
    if (!lines.empty() && name_end(line) == std::string_view::npos) {
      if (is_base64_line(lines.back().text) && is_base64_text(trim(line))) {
        lines.back().text += trim(line);
        continue;
      }
      lines.push_back({std::string(line), physical[i].number, true});
      continue;
    }
    // The flag can be true here only for the very first logical line, because later colon-less
    // lines were dealt with above.
    logical_line logical{std::string(line), physical[i].number, name_end(line) == std::string_view::npos};
    // A quoted-printable value ending in "=" goes on with the next line.
    if (is_quoted_printable_line(logical.text)) {
      // Continuation lines are taken raw and joining stops at a blank line. For example
      // "NOTE;ENCODING=QUOTED-PRINTABLE:ab=" followed by "cd" becomes "…:abcd".
      while (!logical.text.empty() && logical.text.back() == '=' && i + 1 < physical.size() &&
             !physical[i + 1].text.empty()) {
        logical.text.pop_back();
        logical.text += physical[++i].text;
      }
    }
    lines.push_back(std::move(logical));
  }
  return lines;
}

std::vector<std::string_view> split_parameters(std::string_view name_part) {
  // Semicolons inside quotes do not split. The result always holds at least the name part, even
  // for empty input: "TEL;TYPE=HOME;PREF" gives "TEL", "TYPE=HOME" and "PREF".
  std::vector<std::string_view> parts;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= name_part.size(); ++i) {
    if (i < name_part.size() && name_part[i] == '"') quoted = !quoted;
    if (i == name_part.size() || (name_part[i] == ';' && !quoted)) {
      parts.push_back(name_part.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string unquote(std::string_view text) {
  text = trim(text);
  // Only one enclosing pair of quotes is removed; quotes inside the value stay.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes. A stray continuation byte or a byte of
    // 0xF8 and above yields 4 and is rejected.
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    // For a multi-byte lead, all its continuation bytes must lie inside the text. For example, a
    // lone "\xC3" at the end gives 0+1 >= 1, which is false.
    if (extra == 4 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Converts `bytes` from `charset` to UTF-8; bytes the set does not define
// become "?". Nothing when iconv does not know the set.
std::optional<std::string> to_utf8(std::string_view bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  // The copy is needed because iconv takes a non-const source pointer and advances it.
  std::string in(bytes);
  char* source = in.data();
  size_t left = in.size();
  char buffer[1024];
  while (left > 0) {
    char* target = buffer;
    size_t room = sizeof buffer;
    // E2BIG only means the 1024-byte buffer is full. Its contents are flushed and the loop goes
    // on.
    const size_t done = iconv(cd, &source, &left, &target, &room);
    out.append(buffer, static_cast<size_t>(target - buffer));
    // Any other error replaces the byte at the source position with "?" and skips that one byte,
    // so conversion always moves forward.
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++source;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}

bool is_binary_property(const std::string& name) {
  // With a base64 encoding, these properties are kept undecoded rather than turned into text.
  return name == "PHOTO" || name == "LOGO" || name == "KEY" || name == "SOUND" || name == "ATTACH";
}

// Turns one logical line into a property; false with a reason when its
// character set is unknown.
bool parse_property(const logical_line& line, foreign_property& property, std::string& reason) {
  // handle calls this only for lines that are not malformed, and those always have an unquoted
  // colon.
  const size_t colon = name_end(line.text);
  const std::vector<std::string_view> parts = split_parameters(std::string_view(line.text).substr(0, colon));
  std::string_view name = trim(parts[0]);
  // A group prefix is dropped, so "item1.TEL" is stored as "TEL".
  if (const size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  property.name = upper(name);
  property.line = line.number;
  std::string encoding;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view parameter = trim(parts[i]);
    if (parameter.empty()) continue;
    const size_t equals = parameter.find('=');
    // Parameters without "=" are either encodings or bare types, as in "TEL;HOME;VOICE".
    if (equals == std::string_view::npos) {
      const std::string bare = upper(parameter);
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
        encoding = bare;
      else
        property.types.push_back(bare);
      continue;
    }
    const std::string key = upper(trim(parameter.substr(0, equals)));
    const std::string value = unquote(parameter.substr(equals + 1));
    if (key == "TYPE") {
      size_t start = 0;
      // TYPE values are split on commas and empty entries are skipped: "HOME,,work" gives HOME and
      // WORK.
      while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string type = upper(trim(std::string_view(value).substr(start, comma - start)));
        if (!type.empty()) property.types.push_back(type);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (key == "ENCODING") {
      encoding = upper(value);
    } else {
      // Keys are upper-cased, values keep their case, and a repeated key keeps the last value.
      property.parameters[key] = value;
    }
  }
  // Everything after the first unquoted colon is the value, so any later colons stay in it.
  std::string_view raw = std::string_view(line.text).substr(colon + 1);
  std::string bytes;
  if (encoding == "QUOTED-PRINTABLE") {
    // The first call's result plus one sizes the buffer, and the second call's result sets the
    // final length.
    bytes.resize(ws_qp_decode(raw.data(), raw.size(), nullptr, 0) + 1);
    bytes.resize(ws_qp_decode(raw.data(), raw.size(), reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  } else if (encoding == "BASE64" || encoding == "B") {
    if (is_binary_property(property.name) ||
        upper(property.parameters.count("VALUE") ? property.parameters["VALUE"] : "") == "BINARY") {
      // The raw base64 text is returned as is and no character set is applied.
      property.binary = true;
      property.value = std::string(raw);
      return true;
    }
    // Each 4 characters decode to at most 3 bytes, plus a margin: 8 characters leave room for 10.
    bytes.resize(raw.size() / 4 * 3 + 4);
    bytes.resize(ws_base64_decode(raw.data(), raw.size(), reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  } else {
    bytes = std::string(raw);
  }
  const auto charset = property.parameters.find("CHARSET");
  std::string set = charset != property.parameters.end() ? upper(charset->second) : std::string();
  if (set == "UTF8") set = "UTF-8";
  // Valid UTF-8 is taken unchanged. Bytes that are not valid UTF-8 under a declared UTF-8 go
  // through iconv, where the bad bytes become "?".
  if (set.empty() || set == "UTF-8") {
    if (is_valid_utf8(bytes)) {
      property.value = std::move(bytes);
      return true;
    }
    // Eight-bit text that is not UTF-8 and names no set: the usual
    // western default.
    if (set.empty()) set = "ISO-8859-1";
  }
  std::optional<std::string> converted = to_utf8(bytes, set);
  if (!converted) {
    reason = "unknown character set " + charset->second;
    return false;
  }
  property.value = std::move(*converted);
  return true;
}

// VALARM is not a top-level kind; it only nests inside an item.
bool is_item_kind(const std::string& kind) { return kind == "VCARD" || kind == "VEVENT" || kind == "VTODO"; }

// One reader handles one text. open_ is the BEGIN stack, and the calendar fields hold what the
// innermost VCALENDAR has said so far.
class reader {
 public:
  foreign_file run(std::string_view text) {
    for (const logical_line& line : unfold(text)) handle(line);
    // Only the outermost unclosed item is reported. Unclosed items never reach the result, because
    // only close_frame adds items.
    if (!open_.empty()) {
      for (const frame& f : open_) {
        if (f.item && is_item_kind(f.item->kind)) {
          result_.errors.push_back({f.item->line, "no END:" + f.item->kind + " for this BEGIN"});
          break;
        }
      }
    }
    return std::move(result_);
  }

 private:
  // item is set for cards, events, tasks, and for alarms opened inside an item. Other frames, such
  // as VCALENDAR, are plain containers.
  struct frame {
    std::string kind;
    std::optional<foreign_item> item;  // cards, events, tasks and alarms
    bool broken = false;
  };

  // The innermost frame wins, so properties inside a VALARM go to the alarm and not to its event.
  foreign_item* current_item() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      if (it->item) return &*it->item;
    }
    return nullptr;
  }

  // The outermost item is the one errors are charged to, even when an alarm is open inside it.
  frame* current_top_item() {
    for (frame& f : open_) {
      if (f.item && is_item_kind(f.item->kind)) return &f;
    }
    return nullptr;
  }

  // Outside any item every error is recorded. Inside an item only the first is, and the item is
  // then marked broken so it is dropped at its END.
  void fail(int line, const std::string& message) {
    frame* top = current_top_item();
    if (top == nullptr) {
      result_.errors.push_back({line, message});
      return;
    }
    if (!top->broken) result_.errors.push_back({line, message});
    top->broken = true;
  }

  void handle(const logical_line& line) {
    if (line.malformed) {
      fail(line.number, "not a property line: \"" + line.text.substr(0, 40) + "\"");
      return;
    }
    const size_t colon = name_end(line.text);
    // The whole name part is compared, so BEGIN and END are recognised only without parameters.
    // The value is upper-cased, so "begin:vcard" works.
    const std::string name = upper(trim(std::string_view(line.text).substr(0, colon)));
    const std::string value = upper(trim(std::string_view(line.text).substr(colon + 1)));
    if (name == "BEGIN") {
      begin(value, line.number);
      return;
    }
    if (name == "END") {
      end(value, line.number);
      return;
    }
    foreign_property property;
    std::string reason;
    if (!parse_property(line, property, reason)) {
      fail(line.number, reason);
      return;
    }
    // Properties that are neither in an item nor directly in a VCALENDAR, for example inside
    // VTIMEZONE or outside any BEGIN, are silently discarded.
    if (foreign_item* item = current_item()) {
      // Only a card's VERSION changes the item's version; for events and tasks the calendar's
      // version is used.
      if (property.name == "VERSION" && item->kind == "VCARD") item->version = trim(property.value);
      item->properties.push_back(std::move(property));
    } else if (!open_.empty() && open_.back().kind == "VCALENDAR") {
      if (property.name == "VERSION") calendar_version_ = trim(property.value);
      calendar_properties_.push_back(std::move(property));
    }
  }

  void begin(const std::string& kind, int line) {
    frame f{kind, std::nullopt, false};
    // Resetting here keeps a second calendar in the same text from inheriting the first one's
    // properties.
    if (kind == "VCALENDAR") {
      calendar_properties_.clear();
      calendar_version_.clear();
    }
    if (is_item_kind(kind) || (kind == "VALARM" && current_item() != nullptr)) {
      // A nested item gets no frame, so its END later counts as a mismatch. For example, in
      // BEGIN:VCARD, BEGIN:VCARD, END:VCARD, the END closes the outer card, which is broken and
      // dropped.
      if (is_item_kind(kind) && current_top_item() != nullptr) {
        fail(line, "BEGIN:" + kind + " inside another item");
        return;
      }
      foreign_item item;
      item.kind = kind;
      item.line = line;
      // Cards start at 2.1 until a VERSION line. Calendar items start with whatever calendar
      // version has been seen so far.
      item.version = kind == "VCARD" ? "2.1" : calendar_version_;
      f.item = std::move(item);
    }
    open_.push_back(std::move(f));
  }

  void end(const std::string& kind, int line) {
    // An END with nothing open is not charged to any item, so it is always recorded.
    if (open_.empty()) {
      result_.errors.push_back({line, "END:" + kind + " without BEGIN"});
      return;
    }
    if (open_.back().kind != kind) {
      // The mismatch is charged to the open item. With BEGIN:VCALENDAR, BEGIN:VEVENT,
      // END:VCALENDAR, the event is marked broken, closed and dropped, and then the calendar
      // closes. If no frame matches, the END is ignored.
      fail(line, "END:" + kind + " where END:" + open_.back().kind + " was expected");
      // Close up to the matching BEGIN, if there is one.
      auto match = std::find_if(open_.rbegin(), open_.rend(), [&](const frame& f) { return f.kind == kind; });
      if (match == open_.rend()) return;
      while (open_.back().kind != kind) close_frame();
    }
    close_frame();
  }

  // Alarms are attached to the item that encloses them. Broken items vanish, since their first
  // error has already been recorded.
  void close_frame() {
    frame f = std::move(open_.back());
    open_.pop_back();
    if (!f.item) return;
    if (f.item->kind == "VALARM") {
      if (foreign_item* owner = current_item()) owner->components.push_back(std::move(*f.item));
      return;
    }
    if (f.broken) return;
    // The item gets a copy of only the calendar properties that came before its END.
    f.item->calendar_properties = calendar_properties_;
    if (f.item->kind != "VCARD" && !calendar_version_.empty()) f.item->version = calendar_version_;
    result_.items.push_back(std::move(*f.item));
  }

  foreign_file result_;
  std::vector<frame> open_;
  std::vector<foreign_property> calendar_properties_;
  std::string calendar_version_;
};

}  // namespace

// Types are stored upper-case, so callers must pass upper case.
bool foreign_property::has_type(std::string_view type) const {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Names are stored upper-case without a group prefix. The first match is returned.
const foreign_property* foreign_item::find(std::string_view name) const {
  for (const foreign_property& p : properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Each call uses a fresh reader, so calls share no state.
foreign_file read_foreign_items(std::string_view text) { return reader().run(text); }

// Escaped pairs pass the split intact and are unescaped per part, so "Doe;John\;Jr;" gives "Doe",
// "John;Jr" and "". There is always at least one part.
std::vector<std::string> split_structured(std::string_view value) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value[i];
      parts.back() += value[++i];
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  for (std::string& part : parts) part = unescape_text(part);
  return parts;
}

std::string unescape_text(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      // Both \n and \N become CRLF, so "a\nb\,c" gives "a\r\nb,c".
      if (next == 'n' || next == 'N') {
        out += "\r\n";
        ++i;
        continue;
      }
      if (next == '\\' || next == ';' || next == ',' || next == ':') {
        out += next;
        ++i;
        continue;
      }
    }
    // Other backslash pairs keep their backslash, and so does a lone trailing backslash.
    out += value[i];
  }
  return out;
}

}  // namespace qm::mailstore
