/*
 * Gives every property of the client's contact, appointment, task and mail items a name and a pair
 * of text converters, so items can be printed and edited as UTF-8 strings. Each item interface has
 * one table, built once from its property list macro. Each entry comes from a make overload picked
 * by the accessor's value type: BSTR, DATE, LONG or VARIANT_BOOL. with_typed finds which interface
 * an IDispatch object answers to and hands that typed pointer to a generic lambda, so
 * describe_item, set_property, save_item and delete_item share one dispatch.
 */
#include "model_properties.h"

#include <cctype>
#include <charconv>
#include <functional>

#include "item_date.h"
#include "win32/codepage.h"

namespace qm::mailstore {
namespace {

// A CR directly before an LF is skipped, so "a\r\nb" becomes one "\n" escape, as does a lone CR or
// LF. Backslashes are doubled so unescape_lines can tell a real backslash from the escape.
std::string escape_lines(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') {
      out += "\\n";
    } else if (text[i] == '\\') {
      out += "\\\\";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string unescape_lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only "\n" and "\\" are escapes; any other backslash is kept as written, so "C:\temp"
    // survives unchanged. Line breaks come back as CRLF.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? "\r\n" : "\\";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "YYYY-MM-DD", optionally with " HH:MM" and ":SS" (or "T" between), or
// "none".
bool parse_date_text(std::string_view text, DATE& date) {
  if (text == "none") {
    date = olNoDate;
    return true;
  }
  // Separators are dropped and only the digits kept, so a date with hours and minutes gives 12
  // digits and is padded with "00" seconds, and a bare date gets "000000". Only the digit count is
  // checked, not where the separators stand.
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    else if (c != '-' && c != ':' && c != ' ' && c != 'T') return false;
  }
  if (digits.size() == 8) digits += "000000";
  else if (digits.size() == 12) digits += "00";
  if (digits.size() != 14) return false;
  // The 14 digits are reshaped into an 8-digit date, "T" and a 6-digit time for
  // qm::pcsync::parse_date.
  return qm::pcsync::parse_date(digits.substr(0, 8) + "T" + digits.substr(8), false, date);
}

// One named property: get renders it as text, and put parses text, writes it and puts the reason
// in its error string when it cannot.
template <class Item>
struct entry {
  const char* name;
  std::function<std::string(Item*)> get;
  std::function<bool(Item*, std::string_view, std::string&)> put;
};

template <class Item>
entry<Item> make(const char* name, HRESULT (Item::*get)(BSTR*), HRESULT (Item::*put)(BSTR)) {
  return {name,
          [get](Item* item) {
            CComBSTR value;
            if (FAILED((item->*get)(&value))) return std::string("(refused)");
            return escape_lines(utf8_from_wide(value.view()));
          },
          [put](Item* item, std::string_view text, std::string& error) {
            if (SUCCEEDED((item->*put)(CComBSTR(wide_from_utf8(unescape_lines(text)))))) return true;
            error = "the setting was refused";
            return false;
          }};
}

template <class Item>
entry<Item> make(const char* name, HRESULT (Item::*get)(DATE*), HRESULT (Item::*put)(DATE)) {
  return {name,
          [get](Item* item) {
            DATE value = 0;
            if (FAILED((item->*get)(&value))) return std::string("(refused)");
            return date_text(value);
          },
          [put](Item* item, std::string_view text, std::string& error) {
            DATE value = 0;
            if (!parse_date_text(text, value)) {
              error = "not a date (YYYY-MM-DD HH:MM:SS or none): " + std::string(text);
              return false;
            }
            if (SUCCEEDED((item->*put)(value))) return true;
            error = "the setting was refused";
            return false;
          }};
}

template <class Item>
entry<Item> make(const char* name, HRESULT (Item::*get)(LONG*), HRESULT (Item::*put)(LONG)) {
  return {name,
          [get](Item* item) {
            LONG value = 0;
            if (FAILED((item->*get)(&value))) return std::string("(refused)");
            return std::to_string(value);
          },
          [put](Item* item, std::string_view text, std::string& error) {
            LONG value = 0;
            // from_chars must consume the whole text. An empty text, "12x", " 12" and values
            // outside LONG's range are all rejected.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size()) {
              error = "not a number: " + std::string(text);
              return false;
            }
            if (SUCCEEDED((item->*put)(value))) return true;
            error = "the setting was refused";
            return false;
          }};
}

template <class Item>
entry<Item> make(const char* name, HRESULT (Item::*get)(VARIANT_BOOL*), HRESULT (Item::*put)(VARIANT_BOOL)) {
  return {name,
          [get](Item* item) {
            VARIANT_BOOL value = 0;
            if (FAILED((item->*get)(&value))) return std::string("(refused)");
            return std::string(value != 0 ? "true" : "false");
          },
          [put](Item* item, std::string_view text, std::string& error) {
            // Only true/false and 1/0 are accepted, while the getter prints any nonzero value as
            // true.
            if (text != "true" && text != "false" && text != "1" && text != "0") {
              error = "not true or false: " + std::string(text);
              return false;
            }
            const VARIANT_BOOL value = text == "true" || text == "1" ? VARIANT_TRUE : VARIANT_FALSE;
            if (SUCCEEDED((item->*put)(value))) return true;
            error = "the setting was refused";
            return false;
          }};
}

// Expands each (type, Name) pair of a property list macro into a make call on get_Name and
// put_Name. The type argument is not used: overload resolution on the accessor signatures picks
// the converter.
#define QM_MAILSTORE_ENTRY(type, Name) make<Item>(#Name, &Item::get_##Name, &Item::put_##Name),

template <class Item>
const std::vector<entry<Item>>& entries();

template <>
const std::vector<entry<_ContactItem>>& entries() {
  using Item = _ContactItem;
  // A function-local static, built on first use and then shared. It keeps the order in which the
  // macro lists the properties, which is the order show prints them in.
  static const std::vector<entry<Item>> list = {QM_CONTACT_PROPERTIES(QM_MAILSTORE_ENTRY)};
  return list;
}
template <>
const std::vector<entry<_AppointmentItem>>& entries() {
  using Item = _AppointmentItem;
  static const std::vector<entry<Item>> list = {QM_APPOINTMENT_PROPERTIES(QM_MAILSTORE_ENTRY)};
  return list;
}
template <>
const std::vector<entry<_TaskItem>>& entries() {
  using Item = _TaskItem;
  static const std::vector<entry<Item>> list = {QM_TASK_PROPERTIES(QM_MAILSTORE_ENTRY)};
  return list;
}
template <>
const std::vector<entry<_MailItem>>& entries() {
  using Item = _MailItem;
  static const std::vector<entry<Item>> list = {QM_MAIL_PROPERTIES(QM_MAILSTORE_ENTRY)};
  return list;
}

// EntryID and the two times are read here, outside the table, so set cannot change them.
template <class Item>
void describe(Item* item, std::vector<property_value>& out) {
  CComBSTR id;
  item->get_EntryID(&id);
  out.push_back({"EntryID", utf8_from_wide(id.view())});
  DATE created = 0, modified = 0;
  item->get_CreationTime(&created);
  item->get_LastModificationTime(&modified);
  out.push_back({"CreationTime", date_text(created)});
  out.push_back({"LastModificationTime", date_text(modified)});
  for (const entry<Item>& e : entries<Item>()) out.push_back({e.name, e.get(item)});
}

template <class Item>
bool set(Item* item, std::string_view name, std::string_view value, std::string& error) {
  // The search is linear by exact, case-sensitive name, and the first match wins.
  for (const entry<Item>& e : entries<Item>()) {
    if (name == e.name) return e.put(item, value, error);
  }
  error = "no property " + std::string(name) + " on this item";
  return false;
}

// Calls `f` with the item's typed interface.
template <class F>
bool with_typed(IDispatch* object, std::string* kind, F&& f) {
  // The interfaces are tried in this order and the first one the object answers to is used. The
  // lambda runs at most once, so anything it sets comes from that one interface.
  if (CComQIPtr<_ContactItem> c(object); c) {
    if (kind) *kind = "contact";
    f(c.p);
    return true;
  }
  if (CComQIPtr<_AppointmentItem> a(object); a) {
    if (kind) *kind = "appointment";
    f(a.p);
    return true;
  }
  if (CComQIPtr<_TaskItem> t(object); t) {
    if (kind) *kind = "task";
    f(t.p);
    return true;
  }
  if (CComQIPtr<_MailItem> m(object); m) {
    if (kind) *kind = "mail";
    f(m.p);
    return true;
  }
  return false;
}

}  // namespace

std::string utf8_from_wide(std::u16string_view text) {
  if (text.empty()) return {};
  // Each UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair's two units need 4), so size*3
  // is enough. A failed conversion returns 0 and leaves the result empty.
  std::string out(text.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::u16string wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  // UTF-8 never needs more UTF-16 units than it has bytes, so the byte count bounds the output.
  std::u16string out(text.size(), u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    reinterpret_cast<LPWSTR>(out.data()), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string date_text(DATE date) {
  // Values at or above olNoDate, and any formatted result that is not 15 characters long, print as
  // "none". The 15 characters are sliced by position into "YYYY-MM-DD HH:MM:SS".
  if (date >= olNoDate) return "none";
  const std::string compact = qm::pcsync::format_local_date(date);
  if (compact.size() != 15) return "none";
  return compact.substr(0, 4) + "-" + compact.substr(4, 2) + "-" + compact.substr(6, 2) + " " + compact.substr(9, 2) +
         ":" + compact.substr(11, 2) + ":" + compact.substr(13, 2);
}

bool describe_item(IDispatch* item, std::string& kind, std::vector<property_value>& properties) {
  return with_typed(item, &kind, [&](auto* typed) { describe(typed, properties); });
}

bool set_property(IDispatch* item, std::string_view name, std::string_view value, std::string& error) {
  bool done = false;
  // An object of none of the four kinds is reported as "not an item", which keeps it apart from a
  // property error written by set.
  if (!with_typed(item, nullptr, [&](auto* typed) { done = set(typed, name, value, error); })) {
    error = "not an item";
    return false;
  }
  return done;
}

HRESULT save_item(IDispatch* item) {
  // E_NOINTERFACE is what the caller gets when the object is none of the four kinds, since the
  // lambda never runs then.
  HRESULT hr = E_NOINTERFACE;
  with_typed(item, nullptr, [&](auto* typed) { hr = typed->raw_Save(); });
  return hr;
}

HRESULT delete_item(IDispatch* item) {
  HRESULT hr = E_NOINTERFACE;
  with_typed(item, nullptr, [&](auto* typed) { hr = typed->raw_Delete(); });
  return hr;
}

}  // namespace qm::mailstore
