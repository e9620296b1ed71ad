#pragma once

// Button faces. A face is given as a picture and, optionally, a mask, each a
// packed device-independent bitmap (a 40-byte BITMAPINFOHEADER, the colour
// table when the bitmap has one, then the rows), as the system's bitmap
// resources and clipboard hold them. Where the mask is white the face is
// transparent; a face without a mask is opaque.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::office {

// Pixels as 0xAARRGGBB, rows from the top.
struct FaceImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The largest face side accepted; button faces are 16 x 16.
constexpr int kMaxFaceSide = 256;

// Decodes an uncompressed packed bitmap of 1, 4, 8, 24 or 32 bits per pixel,
// bottom-up or top-down. Nothing for a truncated, compressed or oversized
// bitmap.
std::optional<FaceImage> DecodePackedBitmap(const std::uint8_t* data, std::size_t size);

// The picture with every pixel made transparent where the mask is white. A
// mask of another size is ignored (the picture stays opaque).
FaceImage ApplyMask(FaceImage picture, const FaceImage& mask);

}  // namespace qm::office
