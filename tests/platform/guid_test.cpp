#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "win32/guid.h"

namespace {

std::string Bytes(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

TEST(Guid, NewGuidsAreRandomVersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    GUID g{};
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4) << "version";
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80) << "variant";
    seen.insert(Bytes(g));
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Guid, NullPointerIsRefused) { EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG); }

TEST(Guid, EqualityComparesAllSixteenBytes) {
  // {C704648D-6030-47E9-ADBA-1E13B6A784AE}
  const GUID addin = {0xC704648D, 0x6030, 0x47E9, {0xAD, 0xBA, 0x1E, 0x13, 0xB6, 0xA7, 0x84, 0xAE}};
  GUID copy = addin;
  EXPECT_TRUE(IsEqualGUID(addin, copy));
  EXPECT_TRUE(addin == copy);
  for (size_t i = 0; i < sizeof(GUID); ++i) {
    GUID changed = addin;
    reinterpret_cast<unsigned char*>(&changed)[i] ^= 0x01;
    EXPECT_FALSE(IsEqualGUID(addin, changed)) << "byte " << i;
  }
  // Memory order is little-endian for the first three fields.
  EXPECT_EQ(static_cast<unsigned char>(Bytes(addin)[0]), 0x8D);
}

}  // namespace
