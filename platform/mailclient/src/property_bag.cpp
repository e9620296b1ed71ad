/*
 * Serializes a PropertyBag's set values into one byte string and reads them back. Encode walks the
 * table in order and writes each set value as a self-describing entry. Decode walks the entries,
 * matches each one to a table slot by name and type through IndexOf, and copies the value in.
 * Because names travel with their values, a blob read against a table whose properties were added
 * or reordered still fills the slots that match. Lengths and integers are copied in the machine's
 * byte order.
 */
#include "property_bag.h"

#include <cstdint>
#include <cstring>

namespace qm::mailclient {
namespace {

// Four bytes in the machine's byte order; TakeU32 reads them back the same way.
void PutU32(std::string& out, std::uint32_t v) {
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  out.append(bytes, 4);
}

// Returns false, with the input untouched, when fewer than four bytes remain; otherwise it
// consumes them.
bool TakeU32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  std::memcpy(&v, in.data(), 4);
  in.remove_prefix(4);
  return true;
}

}  // namespace

// Entries are written in table order, so the search starts after the entry
// found last and usually succeeds at once.
int PropertyBag::IndexOf(std::string_view name, size_t& hint) const {
  // With an empty table the loop never runs and the result is -1, so the modulo never divides by
  // zero.
  const size_t n = values_.size();
  for (size_t step = 0; step < n; ++step) {
    // The search wraps around: in a table [a, b, c] with hint 2, the order tried is c, a, b.
    const size_t i = (hint + step) % n;
    if (name == table_[i].name) {
      hint = i + 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Entry: name length (1 byte), name, type (1 byte), value length (4 bytes),
// value (UTF-16 code units, an 8-byte double, or a 4-byte integer).
std::string PropertyBag::Encode() const {
  std::string out;
  for (size_t i = 0; i < values_.size(); ++i) {
    const PropertyValue& v = values_[i];
    if (!v.set) continue;
    const std::string_view name = table_[i].name;
    // An entry for the name "Subject" holding the text "Hi" takes 1 + 7 + 1 + 4 + 4 = 17 bytes.
    // Unset values write nothing, and Decode leaves their slots as they were.
    out.push_back(static_cast<char>(name.size()));
    out.append(name);
    out.push_back(static_cast<char>(table_[i].type));
    switch (table_[i].type) {
      case PropertyType::TEXT:
        PutU32(out, static_cast<std::uint32_t>(v.text.size() * sizeof(char16_t)));
        out.append(reinterpret_cast<const char*>(v.text.data()), v.text.size() * sizeof(char16_t));
        break;
      case PropertyType::DATE: {
        PutU32(out, sizeof(double));
        char bytes[sizeof(double)];
        std::memcpy(bytes, &v.number, sizeof bytes);
        out.append(bytes, sizeof bytes);
        break;
      }
      case PropertyType::LONG:
      case PropertyType::BOOL:
        PutU32(out, 4);
        PutU32(out, static_cast<std::uint32_t>(v.integer));
        break;
    }
  }
  return out;
}

bool PropertyBag::Decode(std::string_view in) {
  size_t hint = 0;
  while (!in.empty()) {
    const size_t nameLength = static_cast<unsigned char>(in[0]);
    // The entry needs its length byte, its name and its type byte; TakeU32 then checks the value
    // length.
    if (in.size() < 1 + nameLength + 1) return false;
    const std::string_view name = in.substr(1, nameLength);
    const auto type = static_cast<PropertyType>(in[1 + nameLength]);
    in.remove_prefix(2 + nameLength);
    std::uint32_t length = 0;
    if (!TakeU32(in, length) || length > in.size()) return false;
    const std::string_view value = in.substr(0, length);
    in.remove_prefix(length);
    const int index = IndexOf(name, hint);
    // The value has already been consumed, so an unknown or retyped entry is skipped without
    // losing the position.
    if (index < 0 || table_[index].type != type) continue;
    PropertyValue& v = values_[static_cast<size_t>(index)];
    switch (type) {
      case PropertyType::TEXT:
        if (length % sizeof(char16_t)) return false;
        v.text.resize(length / sizeof(char16_t));
        std::memcpy(v.text.data(), value.data(), length);
        break;
      case PropertyType::DATE:
        if (length != sizeof(double)) return false;
        std::memcpy(&v.number, value.data(), sizeof(double));
        break;
      case PropertyType::LONG:
      case PropertyType::BOOL:
        if (length != 4) return false;
        std::memcpy(&v.integer, value.data(), 4);
        break;
      default:
        return false;
    }
    v.set = true;
  }
  return true;
}

}  // namespace qm::mailclient
