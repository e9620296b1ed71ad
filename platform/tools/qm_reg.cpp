// qm_reg: inspect and change the registry from a shell, in the manner of the
// system's "reg" command. It never prompts, so scripts can use it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/codepage.h"
#include "win32/registry.h"

namespace {

constexpr const char* kUsage = R"(Usage:
  qm_reg query  KEY [/v NAME | /ve] [/s] [/acp]
  qm_reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/acp]
  qm_reg delete KEY [/v NAME | /ve | /va] [/f] [/acp]
  qm_reg --path
  qm_reg --help

KEY     HKCU\Path, HKLM\Path or HKCR\Path (also HKEY_CURRENT_USER\...,
        HKEY_LOCAL_MACHINE\..., HKEY_CLASSES_ROOT\...). Names are separated
        by backslashes, so quote the key in the shell: 'HKCU\Software\Qumo'.
/v NAME the value NAME; /ve the key's default (unnamed) value.
/s      query the key and every key below it.
/t TYPE REG_SZ (the default), REG_DWORD or REG_BINARY.
/d DATA the data: text for REG_SZ (stored with its terminating zero), a
        decimal or 0x-hexadecimal number for REG_DWORD, hexadecimal digit
        pairs for REG_BINARY (for example 0A1BFF). Empty when left out.
/f      add: overwrite a value that exists. delete: allow deleting a whole
        key (with everything below it) or all values (/va).
/acp    convert names and REG_SZ text between this terminal (UTF-8) and the
        product's ANSI code page (GBK unless QM_ACP names another); without
        it texts are shown and stored byte for byte.

query prints the key, its values as "    NAME    TYPE    DATA" lines
(REG_DWORD as 0x..., REG_BINARY as hexadecimal), then its subkeys.
add creates the key and any missing keys above it, then sets the value;
without /v and /ve (and without /t and /d) it only creates the key. A value
that exists is left alone unless /f is given.
delete with /v or /ve deletes that one value. Deleting the key itself or
all of its values (/va) needs /f; without it nothing is deleted. A hive
itself is never deleted.
--path prints the registry file in use ($QM_REGISTRY, else
$XDG_CONFIG_HOME/qm_sync/registry.db).

Exit status: 0 on success, 1 on failure (with a message on stderr).
)";

constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegMultiSz = 7;
constexpr DWORD kRegQword = 11;

struct Root {
  const char* shortName;
  const char* longName;
  HKEY handle;
};

const Root kRoots[] = {
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 1;
}

std::string Describe(LONG code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_KEY_DELETED:
      return "The key was deleted while it was in use.";
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return "Invalid key name.";
    case ERROR_CANTOPEN:
      return "The registry file " + qm::platform::RegistryPath() + " cannot be opened.";
    case ERROR_BADDB:
      return "The file " + qm::platform::RegistryPath() + " is not a registry.";
    case ERROR_CANTREAD:
      return "The registry cannot be read (it may be locked by another process).";
    case ERROR_CANTWRITE:
      return "The registry cannot be written (it may be locked by another process).";
    default:
      return "Registry error " + std::to_string(code) + ".";
  }
}

// Text conversion for /acp. Terminal text is UTF-8.
class Texts {
 public:
  explicit Texts(bool convert) : convert_(convert) {}

  // Terminal text to what the registry stores.
  std::optional<std::string> In(const std::string& text) const {
    if (!convert_ || text.empty()) return text;
    std::u16string wide;
    if (!Convert(CP_UTF8, text, &wide)) return std::nullopt;
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    BOOL lossy = FALSE;
    if (size <= 0 || WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         out.data(), size, nullptr, &lossy) != size ||
        lossy)
      return std::nullopt;
    return out;
  }

  // Stored text for the terminal; bytes that are no text of the code page
  // are shown as they are.
  std::string Out(const std::string& text) const {
    if (!convert_ || text.empty()) return text;
    std::u16string wide;
    if (!Convert(CP_ACP, text, &wide)) return text;
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
    if (size <= 0) return text;
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
  }

 private:
  static bool Convert(UINT codePage, const std::string& text, std::u16string* wide) {
    int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                   static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return false;
    wide->assign(static_cast<size_t>(size), u'\0');
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), wide->data(), size) == size;
  }

  bool convert_;
};

struct KeyPath {
  const Root* root = nullptr;
  std::string subKey;   // as stored (converted when /acp)
  std::string display;  // as typed, with the hive's long name
};

std::optional<KeyPath> ParseKey(const std::string& text, const Texts& texts) {
  size_t slash = text.find('\\');
  std::string_view rootName = std::string_view(text).substr(0, slash);
  KeyPath key;
  for (const Root& root : kRoots)
    if (SameText(rootName, root.shortName) || SameText(rootName, root.longName)) key.root = &root;
  if (!key.root) return std::nullopt;
  std::string rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  auto stored = texts.In(rest);
  if (!stored) return std::nullopt;
  key.subKey = *stored;
  key.display = std::string(key.root->longName) + (rest.empty() ? "" : "\\" + rest);
  return key;
}

std::string Hex(const std::vector<BYTE>& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (BYTE b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case kRegExpandSz: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case kRegMultiSz: return "REG_MULTI_SZ";
    case kRegQword: return "REG_QWORD";
    default: return "REG_UNKNOWN(" + std::to_string(type) + ")";
  }
}

std::string FormatData(DWORD type, const std::vector<BYTE>& data, const Texts& texts) {
  if (type == REG_SZ || type == kRegExpandSz || type == kRegMultiSz) {
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (type != kRegMultiSz) return texts.Out(text.substr(0, text.find('\0')));
    std::string joined;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      if (start > 0) joined += "\\0";
      joined += texts.Out(text.substr(start, end - start));
      start = end + 1;
    }
    return joined;
  }
  char number[32];
  if (type == REG_DWORD && data.size() == 4) {
    DWORD value;
    std::memcpy(&value, data.data(), 4);
    std::snprintf(number, sizeof number, "0x%x", value);
    return number;
  }
  if (type == kRegQword && data.size() == 8) {
    unsigned long long value;
    std::memcpy(&value, data.data(), 8);
    std::snprintf(number, sizeof number, "0x%llx", value);
    return number;
  }
  return Hex(data);
}

void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data,
                const Texts& texts) {
  std::string shown = name.empty() ? "(Default)" : texts.Out(name);
  std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(type).c_str(),
              FormatData(type, data, texts).c_str());
}

// Lists a key as the system's tool does; with `recurse`, every key below it
// in turn.
LONG QueryKey(HKEY key, const std::string& display, bool recurse, const Texts& texts) {
  std::printf("\n%s\n", display.c_str());
  DWORD subKeys = 0, values = 0, maxSubKeyLen = 0, maxNameLen = 0, maxDataLen = 0;
  LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr,
                                 &values, &maxNameLen, &maxDataLen, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::vector<char> name(maxNameLen + 1);
  std::vector<BYTE> data(maxDataLen + 1);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, data.data(),
                           &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {  // changed meanwhile: grow and ask again
      name.resize(name.size() * 2 + 256);
      data.resize(std::max<size_t>(data.size() * 2, dataSize + 1));
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    PrintValue(std::string(name.data(), nameSize), type,
               std::vector<BYTE>(data.begin(), data.begin() + dataSize), texts);
  }

  std::vector<std::string> children;
  std::vector<char> child(maxSubKeyLen + 1);
  for (DWORD index = 0;; ++index) {
    DWORD size = static_cast<DWORD>(child.size());
    status = RegEnumKeyExA(key, index, child.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      child.resize(child.size() * 2 + 256);
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    children.emplace_back(child.data(), size);
  }
  if (!recurse) {
    if (!children.empty()) std::printf("\n");
    for (const std::string& c : children) std::printf("%s\\%s\n", display.c_str(), texts.Out(c).c_str());
    return ERROR_SUCCESS;
  }
  for (const std::string& c : children) {
    HKEY sub = nullptr;
    status = RegOpenKeyExA(key, c.c_str(), 0, KEY_READ, &sub);
    if (status == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (status != ERROR_SUCCESS) return status;
    status = QueryKey(sub, display + "\\" + texts.Out(c), true, texts);
    RegCloseKey(sub);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

struct Options {
  std::string command;
  std::string key;
  std::optional<std::string> valueName;  // "" for /ve
  bool allValues = false;
  std::optional<std::string> type;
  std::optional<std::string> data;
  bool force = false;
  bool recurse = false;
  bool acp = false;
};

bool IsOption(const std::string& arg, const char* name) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && SameText(arg.substr(1), name);
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options options;
  options.command = argv[1];
  if (argc < 3) {
    *error = "Invalid syntax: KEY is missing.";
    return std::nullopt;
  }
  options.key = argv[2];
  auto needArgument = [&](int& i, const char* option, std::optional<std::string>* out) {
    if (out->has_value()) {
      *error = std::string("Invalid syntax: ") + option + " given twice.";
      return false;
    }
    if (i + 1 >= argc) {
      *error = std::string("Invalid syntax: ") + option + " needs an argument.";
      return false;
    }
    *out = argv[++i];
    return true;
  };
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    bool isQuery = options.command == "query", isAdd = options.command == "add";
    if (IsOption(arg, "v")) {
      if (!needArgument(i, "/v", &options.valueName)) return std::nullopt;
    } else if (IsOption(arg, "ve")) {
      if (options.valueName) {
        *error = "Invalid syntax: /v and /ve together.";
        return std::nullopt;
      }
      options.valueName = "";
    } else if (IsOption(arg, "va") && options.command == "delete") {
      options.allValues = true;
    } else if (IsOption(arg, "t") && isAdd) {
      if (!needArgument(i, "/t", &options.type)) return std::nullopt;
    } else if (IsOption(arg, "d") && isAdd) {
      if (!needArgument(i, "/d", &options.data)) return std::nullopt;
    } else if (IsOption(arg, "f") && !isQuery) {
      options.force = true;
    } else if (IsOption(arg, "s") && isQuery) {
      options.recurse = true;
    } else if (IsOption(arg, "acp")) {
      options.acp = true;
    } else {
      *error = "Invalid syntax: unexpected \"" + arg + "\".";
      return std::nullopt;
    }
  }
  if (options.allValues && options.valueName) {
    *error = "Invalid syntax: /va and /v or /ve together.";
    return std::nullopt;
  }
  if (options.recurse && options.valueName) {
    *error = "Invalid syntax: /s and /v or /ve together.";
    return std::nullopt;
  }
  return options;
}

bool ParseDword(const std::string& text, DWORD* out) {
  if (text.empty()) return false;
  unsigned long long value = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() > 10) return false;
    for (size_t i = 2; i < text.size(); ++i) {
      char c = text[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
  } else {
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 0xFFFFFFFFull) return false;
    }
  }
  *out = static_cast<DWORD>(value);
  return true;
}

bool ParseBinary(const std::string& text, std::vector<BYTE>* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      char c = text[j];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    out->push_back(static_cast<BYTE>(value));
  }
  return true;
}

// The spelling a value name was stored with (names compare without case).
std::string StoredValueName(HKEY key, const std::string& name) {
  for (DWORD index = 0;; ++index) {
    char stored[16384];
    DWORD size = sizeof stored;
    if (RegEnumValueA(key, index, stored, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      return name;
    if (SameText(std::string_view(stored, size), name)) return std::string(stored, size);
  }
}

int Query(const Options& options, const KeyPath& path, const Texts& texts) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(path.root->handle, path.subKey.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(Describe(status));
  if (options.valueName) {
    auto name = texts.In(*options.valueName);
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    if (!name) status = ERROR_FILE_NOT_FOUND;
    else status = RegQueryValueExA(key, name->c_str(), nullptr, &type, nullptr, &size);
    while (status == ERROR_SUCCESS) {
      data.resize(size);
      status = RegQueryValueExA(key, name->c_str(), nullptr, &type, data.data(), &size);
      if (status == ERROR_SUCCESS) {
        data.resize(size);
        break;
      }
      if (status == ERROR_MORE_DATA) status = ERROR_SUCCESS;  // grew meanwhile
    }
    std::string shownName = status == ERROR_SUCCESS ? StoredValueName(key, *name) : *name;
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return Fail(Describe(status));
    std::printf("\n%s\n", path.display.c_str());
    PrintValue(shownName, type, data, texts);
    std::printf("\n");
    return 0;
  }
  status = QueryKey(key, path.display, options.recurse, texts);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(Describe(status));
  return 0;
}

int Add(const Options& options, const KeyPath& path, const Texts& texts) {
  if (path.subKey.empty()) return Fail("Invalid key name: values cannot be added to a hive itself.");
  std::optional<std::string> valueName = options.valueName;
  if (!valueName && (options.type || options.data)) valueName = "";  // the default value
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
  if (valueName) {
    std::string typeName = options.type.value_or("REG_SZ");
    std::string text = options.data.value_or("");
    if (SameText(typeName, "REG_SZ")) {
      auto stored = texts.In(text);
      if (!stored) return Fail("The data cannot be written in the ANSI code page.");
      data.assign(stored->begin(), stored->end());
      data.push_back(0);
    } else if (SameText(typeName, "REG_DWORD")) {
      type = REG_DWORD;
      DWORD value = 0;
      if (options.data && !ParseDword(text, &value))
        return Fail("Invalid REG_DWORD data \"" + text +
                    "\": give a decimal or 0x-hexadecimal number up to 4294967295.");
      data.resize(4);
      std::memcpy(data.data(), &value, 4);
    } else if (SameText(typeName, "REG_BINARY")) {
      type = REG_BINARY;
      if (!ParseBinary(text, &data))
        return Fail("Invalid REG_BINARY data \"" + text + "\": give pairs of hexadecimal digits.");
    } else {
      return Fail("Invalid type \"" + typeName + "\": use REG_SZ, REG_DWORD or REG_BINARY.");
    }
  }
  std::optional<std::string> storedName;
  if (valueName) {
    storedName = texts.In(*valueName);
    if (!storedName) return Fail("The value name cannot be written in the ANSI code page.");
  }

  // The existence check and the write are one transaction, so a value
  // another process adds meanwhile is not overwritten without /f.
  qm::platform::RegistryTransaction transaction;
  if (transaction.status() != ERROR_SUCCESS) return Fail(Describe(transaction.status()));
  HKEY key = nullptr;
  LONG status = RegCreateKeyExA(path.root->handle, path.subKey.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Fail(Describe(status));
  if (storedName) {
    status = RegQueryValueExA(key, storedName->c_str(), nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS && !options.force) {
      RegCloseKey(key);
      std::string shown = valueName->empty() ? "(Default)" : *valueName;
      return Fail("The value " + shown + " of " + path.display +
                  " exists already; give /f to overwrite it.");
    }
    status = RegSetValueExA(key, storedName->c_str(), 0, type, data.data(),
                            static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  if (status == ERROR_SUCCESS) status = transaction.Commit();
  if (status != ERROR_SUCCESS) return Fail(Describe(status));
  std::printf("The operation completed successfully.\n");
  return 0;
}

int Delete(const Options& options, const KeyPath& path, const Texts& texts) {
  LONG status;
  if (options.valueName) {
    auto name = texts.In(*options.valueName);
    HKEY key = nullptr;
    status = RegOpenKeyExA(path.root->handle, path.subKey.c_str(), 0, KEY_SET_VALUE, &key);
    if (status == ERROR_SUCCESS) {
      status = name ? RegDeleteValueA(key, name->c_str()) : ERROR_FILE_NOT_FOUND;
      RegCloseKey(key);
    }
  } else if (!options.force) {
    return Fail(std::string(options.allValues ? "Deleting all values of " : "Deleting ") +
                path.display + (options.allValues ? "" : " with everything below it") +
                " needs /f; nothing was deleted.");
  } else if (options.allValues) {
    qm::platform::RegistryTransaction transaction;
    status = transaction.status();
    HKEY key = nullptr;
    if (status == ERROR_SUCCESS)
      status = RegOpenKeyExA(path.root->handle, path.subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    std::vector<std::string> names;
    for (DWORD index = 0; status == ERROR_SUCCESS; ++index) {
      char name[16384];
      DWORD size = sizeof name;
      status = RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_SUCCESS) names.emplace_back(name, size);
    }
    if (status == ERROR_NO_MORE_ITEMS) status = ERROR_SUCCESS;
    for (const std::string& name : names)
      if (status == ERROR_SUCCESS) status = RegDeleteValueA(key, name.c_str());
    if (key) RegCloseKey(key);
    if (status == ERROR_SUCCESS) status = transaction.Commit();
  } else {
    if (path.subKey.empty()) return Fail("Invalid key name: a hive cannot be deleted.");
    status = RegDeleteTreeA(path.root->handle, path.subKey.c_str());
  }
  if (status != ERROR_SUCCESS) return Fail(Describe(status));
  std::printf("The operation completed successfully.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--path") == 0) {
    std::printf("%s\n", qm::platform::RegistryPath().c_str());
    return 0;
  }
  if (argc < 2) return Fail("Invalid syntax: no command. Type \"qm_reg --help\" for usage.");
  std::string command = argv[1];
  for (char& c : command)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (command != "query" && command != "add" && command != "delete")
    return Fail("Invalid syntax: unknown command \"" + std::string(argv[1]) +
                "\". Type \"qm_reg --help\" for usage.");
  argv[1] = command.data();
  std::string error;
  auto options = ParseOptions(argc, argv, &error);
  if (!options) return Fail(error + " Type \"qm_reg --help\" for usage.");
  Texts texts(options->acp);
  auto path = ParseKey(options->key, texts);
  if (!path) return Fail("Invalid key name \"" + options->key + "\".");
  if (command == "query") return Query(*options, *path, texts);
  if (command == "add") return Add(*options, *path, texts);
  return Delete(*options, *path, texts);
}
