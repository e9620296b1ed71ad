#include "office/face_image.h"

#include <cstring>

namespace qm::office {
namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return kOpaque | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

}  // namespace

std::optional<FaceImage> DecodePackedBitmap(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kInfoHeaderSize) return std::nullopt;
  std::uint32_t headerSize = ReadU32(data);
  auto width = static_cast<std::int32_t>(ReadU32(data + 4));
  auto rawHeight = static_cast<std::int32_t>(ReadU32(data + 8));
  std::uint16_t planes = ReadU16(data + 12);
  std::uint16_t bits = ReadU16(data + 14);
  std::uint32_t compression = ReadU32(data + 16);
  std::uint32_t coloursUsed = ReadU32(data + 32);
  if (headerSize < kInfoHeaderSize || headerSize > size || planes != 1 || compression != kBiRgb) {
    return std::nullopt;
  }
  bool topDown = rawHeight < 0;
  std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || width > kMaxFaceSide || height > kMaxFaceSide) {
    return std::nullopt;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

  std::size_t paletteEntries = 0;
  if (bits <= 8) {
    std::size_t full = std::size_t{1} << bits;
    paletteEntries = coloursUsed == 0 ? full : coloursUsed;
    if (paletteEntries > full) return std::nullopt;
  }
  std::size_t paletteOffset = headerSize;
  std::size_t pixelOffset = paletteOffset + paletteEntries * 4;
  std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  std::size_t rows = static_cast<std::size_t>(height);
  if (pixelOffset > size || stride * rows > size - pixelOffset) return std::nullopt;

  FaceImage image;
  image.width = width;
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * rows);
  auto paletteColour = [&](std::size_t index) -> std::uint32_t {
    if (index >= paletteEntries) return kOpaque;
    const std::uint8_t* entry = data + paletteOffset + index * 4;  // blue, green, red, reserved
    return Rgb(entry[2], entry[1], entry[0]);
  };
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint8_t* line = data + pixelOffset + row * stride;
    std::size_t y = topDown ? row : rows - 1 - row;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      std::uint32_t colour = 0;
      switch (bits) {
        case 1:
          colour = paletteColour((line[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          colour = paletteColour((line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
          break;
        case 8:
          colour = paletteColour(line[x]);
          break;
        case 24:
          colour = Rgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
          break;
        default:
          colour = Rgb(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]);
          break;
      }
      image.pixels[y * static_cast<std::size_t>(width) + x] = colour;
    }
  }
  return image;
}

FaceImage ApplyMask(FaceImage picture, const FaceImage& mask) {
  if (mask.width != picture.width || mask.height != picture.height) return picture;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    std::uint32_t m = mask.pixels[i];
    bool white = ((m >> 16) & 0xFF) > 127 && ((m >> 8) & 0xFF) > 127 && (m & 0xFF) > 127;
    if (white) picture.pixels[i] &= 0x00FFFFFFu;
  }
  return picture;
}

}  // namespace qm::office
