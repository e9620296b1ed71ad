#pragma once

// Builds packed bitmaps (header, colour table, rows) for the face tests and
// the test add-in, from rows of colours given top row first.

#include <cstdint>
#include <vector>

namespace qm::test {

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// `indices` (for 1, 4 and 8 bits, into `palette` of 0xRRGGBB) or colours
// 0xRRGGBB (24 and 32 bits), `height` rows of `width`, top row first.
// Stored bottom-up unless `topDown`.
inline std::vector<std::uint8_t> PackedBitmap(int width, int height, int bits,
                                              const std::vector<std::uint32_t>& values,
                                              const std::vector<std::uint32_t>& palette = {},
                                              bool topDown = false) {
  std::vector<std::uint8_t> out;
  PutU32(out, 40);
  PutU32(out, static_cast<std::uint32_t>(width));
  PutU32(out, static_cast<std::uint32_t>(topDown ? -height : height));
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint16_t>(bits));
  PutU32(out, 0);  // uncompressed
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, static_cast<std::uint32_t>(palette.size()));
  PutU32(out, 0);
  for (std::uint32_t colour : palette) {
    out.push_back(static_cast<std::uint8_t>(colour));
    out.push_back(static_cast<std::uint8_t>(colour >> 8));
    out.push_back(static_cast<std::uint8_t>(colour >> 16));
    out.push_back(0);
  }
  std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  for (int r = 0; r < height; ++r) {
    int y = topDown ? r : height - 1 - r;
    std::vector<std::uint8_t> line(stride, 0);
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = values[static_cast<std::size_t>(y * width + x)];
      switch (bits) {
        case 1:
          line[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
          break;
        case 4:
          line[x / 2] |= static_cast<std::uint8_t>((v & 0xF) << (x % 2 == 0 ? 4 : 0));
          break;
        case 8:
          line[x] = static_cast<std::uint8_t>(v);
          break;
        default: {
          std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
          line[at] = static_cast<std::uint8_t>(v);
          line[at + 1] = static_cast<std::uint8_t>(v >> 8);
          line[at + 2] = static_cast<std::uint8_t>(v >> 16);
        }
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace qm::test
