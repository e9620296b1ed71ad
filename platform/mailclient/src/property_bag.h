#pragma once

// An item's properties in memory and their encoding in the profile: a list
// of (name, type, value) entries, so an item written by one version of the
// table still reads after properties were added or reordered.

#include <string>
#include <string_view>
#include <vector>

#include "com/variant.h"

namespace qm::mailclient {

enum class PropertyType : unsigned char { TEXT = 1, DATE = 2, LONG = 3, BOOL = 4 };

struct PropertyInfo {
  const char* name;
  PropertyType type;
};

struct PropertyValue {
  bool set = false;
  std::u16string text;
  double number = 0;  // dates
  LONG integer = 0;   // integers and booleans (-1 or 0)
};

class PropertyBag {
 public:
  PropertyBag(const PropertyInfo* table, size_t count) : table_(table), values_(count) {}

  const PropertyInfo& info(int index) const { return table_[index]; }
  const PropertyValue& at(int index) const { return values_[static_cast<size_t>(index)]; }
  PropertyValue& at(int index) { return values_[static_cast<size_t>(index)]; }

  std::string Encode() const;
  // Entries of unknown names or of another type are skipped; false for a
  // damaged blob (the values read so far stay).
  bool Decode(std::string_view blob);

 private:
  int IndexOf(std::string_view name, size_t& hint) const;

  const PropertyInfo* table_;
  std::vector<PropertyValue> values_;
};

}  // namespace qm::mailclient
