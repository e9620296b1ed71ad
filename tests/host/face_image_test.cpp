/*
 * Checks DecodePackedBitmap and ApplyMask. The decode test builds the same 3x2 image at each
 * supported bit depth and in both row orders, and expects identical opaque pixels every time. The
 * refusal test takes a good bitmap, changes one thing in each copy, and expects every copy to be
 * rejected. The mask test checks that white mask pixels clear the alpha, and that a mask of
 * another size leaves the picture as it was.
 */
#include "office/face_image.h"

#include <gtest/gtest.h>

#include "packed_bitmap.h"

namespace {

using qm::office::ApplyMask;
using qm::office::DecodePackedBitmap;
using qm::test::PackedBitmap;

// Colours as 0xRRGGBB; decoded pixels carry an alpha byte on top of these.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// For 4- and 8-bit cases the values are palette indexes; for 24- and 32-bit cases they are the
// colours themselves, and the palette is empty.
struct DecodeCase {
  const char* name;
  int bits;
  std::vector<std::uint32_t> values;  // 3 x 2, top row first
  std::vector<std::uint32_t> palette;
  bool topDown;
};

TEST(FaceImage, DecodesEveryDepthInBothRowOrders) {
  const std::vector<std::uint32_t> palette{kRed, kGreen, kBlue, kWhite};
  // The index list {0,1,2,3,2,0} looked up in the palette gives these colours, so every case must
  // decode to the same six pixels.
  const std::vector<std::uint32_t> expected{kRed, kGreen, kBlue, kWhite, kBlue, kRed};
  const DecodeCase cases[] = {
      {"4-bit", 4, {0, 1, 2, 3, 2, 0}, palette, false},
      {"8-bit", 8, {0, 1, 2, 3, 2, 0}, palette, false},
      {"8-bit top-down", 8, {0, 1, 2, 3, 2, 0}, palette, true},
      {"24-bit", 24, expected, {}, false},
      {"32-bit top-down", 32, expected, {}, true},
  };
  for (const auto& c : cases) {
    auto bytes = PackedBitmap(3, 2, c.bits, c.values, c.palette, c.topDown);
    auto image = DecodePackedBitmap(bytes.data(), bytes.size());
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, 3) << c.name;
    EXPECT_EQ(image->height, 2) << c.name;
    for (int i = 0; i < 6; ++i) {
      // Every decoded pixel is opaque: red 0xFF0000 must read back as 0xFFFF0000.
      EXPECT_EQ(image->pixels[static_cast<std::size_t>(i)], 0xFF000000u | expected[static_cast<std::size_t>(i)])
          << c.name << " pixel " << i;
    }
  }
}

TEST(FaceImage, RefusesWhatItCannotReadSafely) {
  auto good = PackedBitmap(16, 16, 24, std::vector<std::uint32_t>(256, kRed));
  // Each of the following is a good bitmap with a single change, and the names say which. The
  // 4-bit one carries 17 palette entries, one more than four bits can index.
  auto truncated = good;
  truncated.resize(good.size() - 1);
  auto compressed = good;
  compressed[16] = 1;
  auto huge = PackedBitmap(1, 1, 24, {kRed});
  huge[4] = 0x01;
  huge[5] = 0x10;  // width 4097
  auto fourBitTooManyColours = PackedBitmap(2, 1, 4, {0, 1}, std::vector<std::uint32_t>(17, kRed));
  auto zeroWidth = PackedBitmap(1, 1, 24, {kRed});
  zeroWidth[4] = 0;
  auto sixteenBit = PackedBitmap(1, 1, 24, {kRed});
  sixteenBit[14] = 16;

  EXPECT_TRUE(DecodePackedBitmap(good.data(), good.size()));
  for (const auto* bytes : {&truncated, &compressed, &huge, &fourBitTooManyColours, &zeroWidth, &sixteenBit}) {
    EXPECT_FALSE(DecodePackedBitmap(bytes->data(), bytes->size()));
  }
  // The first 39 bytes of a good bitmap, and a null pointer with length zero, are both refused.
  EXPECT_FALSE(DecodePackedBitmap(good.data(), 39));
  EXPECT_FALSE(DecodePackedBitmap(nullptr, 0));
}

TEST(FaceImage, WhiteInTheMaskIsTransparentAndAMaskOfAnotherSizeIsIgnored) {
  auto pictureBytes = PackedBitmap(2, 1, 24, {kRed, kBlue});
  auto picture = DecodePackedBitmap(pictureBytes.data(), pictureBytes.size());
  ASSERT_TRUE(picture);
  auto maskBytes = PackedBitmap(2, 1, 1, {1, 0}, {0x000000, kWhite});
  auto mask = DecodePackedBitmap(maskBytes.data(), maskBytes.size());
  ASSERT_TRUE(mask);
  // Mask index 1 is white, so pixel 0 becomes transparent and keeps its colour as 0x00FF0000.
  // Index 0 is black, so pixel 1 stays opaque blue.
  auto face = ApplyMask(*picture, *mask);
  EXPECT_EQ(face.at(0, 0), 0x00FF0000u);
  EXPECT_EQ(face.at(1, 0), 0xFF0000FFu);

  auto wideMaskBytes = PackedBitmap(3, 1, 1, {1, 1, 1}, {0x000000, kWhite});
  auto wideMask = DecodePackedBitmap(wideMaskBytes.data(), wideMaskBytes.size());
  ASSERT_TRUE(wideMask);
  // A 3-wide mask over a 2-wide picture is ignored: the pixels come back unchanged, even though
  // the whole mask is white.
  EXPECT_EQ(ApplyMask(*picture, *wideMask).pixels, picture->pixels);
}

}  // namespace
