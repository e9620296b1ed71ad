// Build tool: reads the UTF-8 text table of the language library and writes
// a C++ source holding every text in code page 936 as escaped literals.
//
//   make_string_table <table.txt> <output.cpp>
//
// Any fault in the table (bad row numbering, a malformed literal, an unknown
// escape or name, bytes that are not UTF-8, a character code page 936
// cannot hold) is reported with its line and the tool exits with 1 without
// leaving an output file, so the build stops.

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Names that may stand between literals, and the configure-time macro each
// one becomes in the generated source.
struct HostName {
  std::string_view name;
  std::string_view macro;
};
constexpr HostName kHostNames[] = {{"WEB_HOST", "QM_WEB_HOST"}};

// One piece of a text: bytes already in code page 936, or a host macro.
struct Piece {
  std::string bytes;
  std::string_view macro;  // empty for bytes
};
using Text = std::vector<Piece>;

struct Row {
  Text chinese;
  Text english;
};

class TableError {
 public:
  explicit TableError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Length of the UTF-8 sequence starting at s[i] and its code point, or
// nullopt when the bytes there are not well-formed UTF-8.
std::optional<std::pair<size_t, char32_t>> DecodeUtf8(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return std::pair<size_t, char32_t>{1, b0};
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (len > s.size() - i) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<size_t, char32_t>{len, cp};
}

std::string CodePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

class Gbk {
 public:
  Gbk() : cd_(iconv_open("CP936", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw TableError("iconv cannot convert UTF-8 to CP936");
  }
  ~Gbk() { iconv_close(cd_); }
  Gbk(const Gbk&) = delete;
  Gbk& operator=(const Gbk&) = delete;

  // Converts well-formed UTF-8, one character at a time so that the
  // character the code page lacks can be named.
  std::string FromUtf8(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      auto decoded = DecodeUtf8(utf8, i);
      if (!decoded) throw TableError("bytes that are not UTF-8");
      auto [len, cp] = *decoded;
      char in[4];
      utf8.copy(in, len, i);
      char buf[8];
      char* src = in;
      size_t src_left = len;
      char* dst = buf;
      size_t dst_left = sizeof buf;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) {
        throw TableError("character " + CodePointName(cp) + " (\"" + std::string(utf8.substr(i, len)) +
                         "\") cannot be represented in code page 936");
      }
      out.append(buf, sizeof buf - dst_left);
      i += len;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

class LineParser {
 public:
  LineParser(std::string_view line, Gbk& gbk) : line_(line), gbk_(gbk) {}

  int RowNumber() {
    SkipSpace();
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] >= '0' && line_[pos_] <= '9') ++pos_;
    if (pos_ == start || pos_ - start > 6) throw TableError("a row must start with its number");
    return std::stoi(std::string(line_.substr(start, pos_ - start)));
  }

  // Pieces up to the next "|" (when `more` is set) or the end of the line.
  Text ReadText(bool more) {
    Text text;
    for (;;) {
      SkipSpace();
      if (pos_ == line_.size()) {
        if (more) throw TableError("a row needs a Chinese and an English text");
        break;
      }
      char c = line_[pos_];
      if (c == '|') {
        if (!more) throw TableError("a row has more than two texts");
        ++pos_;
        break;
      }
      if (c == '"') {
        text.push_back({gbk_.FromUtf8(ReadLiteral()), {}});
      } else {
        text.push_back({{}, ReadHostMacro()});
      }
    }
    if (text.empty()) throw TableError("a text is missing (write \"\" for the empty text)");
    return text;
  }

  void ExpectBar() {
    SkipSpace();
    if (pos_ == line_.size() || line_[pos_] != '|') throw TableError("expected \"|\" after the row number");
    ++pos_;
  }

 private:
  void SkipSpace() {
    while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
  }

  // The UTF-8 content of one literal with its escapes resolved.
  std::string ReadLiteral() {
    std::string out;
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ == line_.size()) throw TableError("unterminated text literal");
      char c = line_[pos_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) throw TableError("control character inside a literal");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ == line_.size()) throw TableError("unterminated text literal");
      char e = line_[pos_++];
      switch (e) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: throw TableError(std::string("unknown escape \\") + e);
      }
    }
    return out;
  }

  std::string_view ReadHostMacro() {
    size_t start = pos_;
    while (pos_ < line_.size() && !IsSpace(line_[pos_]) && line_[pos_] != '|' && line_[pos_] != '"') ++pos_;
    std::string_view word = line_.substr(start, pos_ - start);
    for (const HostName& host : kHostNames) {
      if (word == host.name) return host.macro;
    }
    throw TableError("unknown name \"" + std::string(word) + "\" between literals");
  }

  std::string_view line_;
  size_t pos_ = 0;
  Gbk& gbk_;
};

std::vector<Row> ReadTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TableError("cannot open " + path);
  Gbk gbk;
  std::vector<Row> rows;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      LineParser parser(line, gbk);
      int number = parser.RowNumber();
      if (number != static_cast<int>(rows.size())) {
        throw TableError("row " + std::to_string(number) + " where row " + std::to_string(rows.size()) +
                         " was expected");
      }
      parser.ExpectBar();
      Row row;
      row.chinese = parser.ReadText(true);
      row.english = parser.ReadText(false);
      rows.push_back(std::move(row));
    } catch (const TableError& e) {
      throw TableError(path + ":" + std::to_string(line_number) + ": " + e.message());
    }
  }
  if (rows.empty()) throw TableError(path + ": the table has no rows");
  return rows;
}

// Code-page bytes as a C++ literal. Every byte outside printable ASCII is an
// octal escape of three digits, which cannot run into a following character.
std::string Literal(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::string Expression(const Text& text) {
  std::string out;
  for (const Piece& piece : text) {
    if (!out.empty()) out += ' ';
    out += piece.macro.empty() ? Literal(piece.bytes) : std::string(piece.macro);
  }
  return out;
}

void WriteLanguage(std::ostream& out, const char* name, const std::vector<Row>& rows, Text Row::*column) {
  out << "constinit const char* const " << name << "[" << rows.size() << "] = {\n";
  for (size_t n = 0; n < rows.size(); ++n) {
    out << "    /* " << n << " */ " << Expression(rows[n].*column) << ",\n";
  }
  out << "};\n\n";
}

std::string Generate(const std::vector<Row>& rows, const std::string& source_name) {
  std::ostringstream out;
  out << "// Generated by make_string_table from " << source_name << ". Do not edit.\n"
      << "// Texts are in code page 936.\n\n"
      << "#include \"qm_service_hosts.h\"\n"
      << "#include \"string_table.h\"\n\n"
      << "namespace qm::language {\n"
      << "namespace {\n\n"
      << "// The host is spliced into texts that callers use as format strings.\n"
      << "constexpr bool HasPercent(const char* s) {\n"
      << "  for (; *s; ++s) {\n"
      << "    if (*s == '%') return true;\n"
      << "  }\n"
      << "  return false;\n"
      << "}\n";
  for (const HostName& host : kHostNames) {
    out << "static_assert(!HasPercent(" << host.macro << "), \"" << host.macro << " must not contain '%'\");\n";
  }
  out << "\n";
  WriteLanguage(out, "kChinese", rows, &Row::chinese);
  WriteLanguage(out, "kEnglish", rows, &Row::english);
  out << "}  // namespace\n\n"
      << "constinit const LanguageTexts kLanguages[kLanguageCount] = {\n"
      << "    {" << rows.size() << ", kChinese},\n"
      << "    {" << rows.size() << ", kEnglish},\n"
      << "};\n\n"
      << "}  // namespace qm::language\n";
  return out.str();
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) throw TableError("cannot write " + temp.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw TableError("cannot write " + path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_string_table <table.txt> <output.cpp>\n";
    return 2;
  }
  std::filesystem::path output = argv[2];
  std::error_code ec;
  std::filesystem::remove(output, ec);
  try {
    std::vector<Row> rows = ReadTable(argv[1]);
    WriteFileAtomically(output, Generate(rows, std::filesystem::path(argv[1]).filename().string()));
  } catch (const TableError& e) {
    std::cerr << "make_string_table: " << e.message() << "\n";
    return 1;
  }
  return 0;
}
