#pragma once

// The kinds of data store a run can carry: type bit, local name (the Source
// LocURI of the store in everything the client sends) and item content type.

#include <cstdint>
#include <string_view>

struct wsync_store_kind {
  std::uint32_t type_bit;
  const char* local_name;
  const char* content_type;
};

// The kind of a type bit, or null for any value that is not one of the
// eight single bits of the table.
const wsync_store_kind* wsync_find_store_kind(std::uint32_t type_bit);

// The type bit named by a received text (a case-insensitive match of the
// whole local name at its start); 0 for "notes" and for unknown names.
std::uint32_t wsync_type_bit_of_name(std::string_view name);
