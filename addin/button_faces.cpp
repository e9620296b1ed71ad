/*
 * Paints the add-in's button pictures into 16 x 16 arrays of 0xRRGGBB pixels, colouring each pixel
 * by testing its centre against simple shapes. It packs them as bitmaps with a 40-byte header, an
 * optional colour table and bottom-up rows. face_bitmap picks the painter and the packing for an
 * id. face_mask reads a packed picture back through read_pixel and marks every pixel matching the
 * colour at (0, 0), so each painter leaves that corner as background.
 */
#include "button_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr int kSide = 16;
constexpr std::uint32_t kBackground = 0xFF00FF;  // magenta, masked out
constexpr std::uint32_t kToolbarBackground = 0xECE9D8;

using Pixels = std::vector<std::uint32_t>;  // 0xRRGGBB, rows from the top

// Little-endian writes, the byte order of bitmap headers.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// Writes a 40-byte info header for a kSide x kSide picture; the positive height marks the rows as
// stored bottom-up. The last two words are the colours used and a zero count of important colours.
void put_header(std::vector<std::uint8_t>& out, int bits, std::uint32_t colours, std::uint32_t image_size) {
  put_u32(out, 40);
  put_u32(out, kSide);
  put_u32(out, kSide);
  put_u16(out, 1);
  put_u16(out, static_cast<std::uint32_t>(bits));
  put_u32(out, 0);  // uncompressed
  put_u32(out, image_size);
  put_u32(out, 2835);
  put_u32(out, 2835);
  put_u32(out, colours);
  put_u32(out, 0);
}

void put_colour(std::vector<std::uint8_t>& out, std::uint32_t rgb) {
  out.push_back(static_cast<std::uint8_t>(rgb));
  out.push_back(static_cast<std::uint8_t>(rgb >> 8));
  out.push_back(static_cast<std::uint8_t>(rgb >> 16));
  out.push_back(0);
}

// Each new colour takes the next palette index in order of first appearance, so the top-left
// background gets index 0; the table is padded with black to 256 entries. Rows are 16 bytes,
// already a multiple of four, so none needs padding.
std::vector<std::uint8_t> pack_8bit(const Pixels& pixels) {
  std::map<std::uint32_t, std::uint8_t> index;
  std::vector<std::uint32_t> palette;
  for (std::uint32_t p : pixels) {
    if (index.emplace(p, static_cast<std::uint8_t>(palette.size())).second) palette.push_back(p);
  }
  palette.resize(256, 0);
  std::vector<std::uint8_t> out;
  put_header(out, 8, 256, kSide * kSide);
  for (std::uint32_t c : palette) put_colour(out, c);
  for (int y = kSide - 1; y >= 0; --y) {
    for (int x = 0; x < kSide; ++x) out.push_back(index[pixels[static_cast<std::size_t>(y * kSide + x)]]);
  }
  return out;
}

// Rows are 16 x 3 = 48 bytes, a multiple of four, so none needs padding; each pixel is written
// blue, green, red.
std::vector<std::uint8_t> pack_24bit(const Pixels& pixels) {
  std::vector<std::uint8_t> out;
  put_header(out, 24, 0, kSide * kSide * 3);
  for (int y = kSide - 1; y >= 0; --y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y * kSide + x)];
      out.push_back(static_cast<std::uint8_t>(p));
      out.push_back(static_cast<std::uint8_t>(p >> 8));
      out.push_back(static_cast<std::uint8_t>(p >> 16));
    }
  }
  return out;
}

// Paints every pixel whose centre satisfies `inside`.
void fill(Pixels& pixels, std::uint32_t colour, const std::function<bool(double, double)>& inside) {
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (inside(x + 0.5, y + 0.5)) pixels[static_cast<std::size_t>(y * kSide + x)] = colour;
    }
  }
}

bool in_rect(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

double distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// Two arrows chasing each other round a circle: green above, blue below.
Pixels sync_picture(std::uint32_t background) {
  Pixels p(kSide * kSide, background);
  const double cx = 8, cy = 8;
  // The ring band between radii 4.2 and 6.6 around the centre, its upper half green and its lower
  // half blue; the x limits leave gaps where the arrow heads sit.
  fill(p, 0x2E9E44, [&](double x, double y) {
    const double d = distance(x, y, cx, cy);
    return d >= 4.2 && d <= 6.6 && y < cy - 0.5 && x > 3.5;
  });
  fill(p, 0x2E9E44, [&](double x, double y) {  // head pointing down on the right
    return y >= 6 && y < 10 && x >= 11 && x < 16 && std::abs(x - 13.5) <= (10 - y) * 0.8;
  });
  fill(p, 0x2F6FD0, [&](double x, double y) {
    const double d = distance(x, y, cx, cy);
    return d >= 4.2 && d <= 6.6 && y > cy + 0.5 && x < 12.5;
  });
  fill(p, 0x2F6FD0, [&](double x, double y) {  // head pointing up on the left
    return y >= 6 && y < 10 && x >= 0 && x < 5 && std::abs(x - 2.5) <= (y - 6) * 0.8;
  });
  return p;
}

// A round blue sign with a white question mark.
Pixels help_picture() {
  Pixels p(kSide * kSide, kBackground);
  fill(p, 0x1F5FBF, [](double x, double y) { return distance(x, y, 8, 8) <= 7.3; });
  fill(p, 0xFFFFFF, [](double x, double y) {
    const double d = distance(x, y, 8, 6);
    // The hook is a ring around (8, 6) with its lower-left quarter removed.
    const bool hook = d >= 1.6 && d <= 3.2 && !(x < 8 && y > 6);
    const bool stem = in_rect(x, y, 7, 8, 9, 10.5);
    const bool dot = in_rect(x, y, 7, 11.5, 9, 13.5);
    return hook || stem || dot;
  });
  return p;
}

// A wand with a yellow star: the guide for the first steps.
Pixels wizard_picture() {
  Pixels p(kSide * kSide, kBackground);
  // Pixels within 1 of the line x + y = 16, for x from 1.5 to 10, form a diagonal wand.
  fill(p, 0x6B4A2B, [](double x, double y) { return std::abs((x - 2) - (14 - y)) <= 1.0 && x >= 1.5 && x <= 10; });
  fill(p, 0xF2B400, [](double x, double y) {
    const double dx = x - 11.5, dy = y - 4.5;
    const double r = std::hypot(dx, dy);
    const double a = std::atan2(dy, dx);
    // |cos(2.5a)| peaks five times round the circle, so the radius reaches 4.2 at five points and
    // 2.0 between them, giving a five-pointed star.
    return r <= 2.0 + 2.2 * std::pow(std::abs(std::cos(2.5 * a)), 3.0);
  });
  return p;
}

// A page with lines of text.
Pixels log_picture() {
  Pixels p(kSide * kSide, kBackground);
  fill(p, 0x5A6675, [](double x, double y) { return in_rect(x, y, 2, 1, 14, 15); });
  fill(p, 0xFFFFFF, [](double x, double y) { return in_rect(x, y, 3, 2, 13, 14); });
  fill(p, 0x3B7DD8, [](double x, double y) {
    const int row = static_cast<int>(y);
    // Text lines on rows 4, 7 and 10; the last one stops at 9.5 rather than 11.5, so it is
    // shorter.
    return (row == 4 || row == 7 || row == 10) && x >= 4.5 && x < (row == 10 ? 9.5 : 11.5);
  });
  return p;
}

// A grey gear.
Pixels settings_picture() {
  Pixels p(kSide * kSide, kBackground);
  fill(p, 0x6E7681, [](double x, double y) {
    const double r = distance(x, y, 8, 8);
    const double a = std::atan2(y - 8, x - 8);
    // cos(8a) gives eight teeth reaching radius 7.4 around a body of radius 5.2.
    const bool tooth = std::cos(8 * a) > 0.2;
    return r <= 5.2 || (tooth && r <= 7.4);
  });
  // The hole is painted in the background colour, so the mask makes it see-through.
  fill(p, kBackground, [](double x, double y) { return distance(x, y, 8, 8) <= 2.2; });
  return p;
}

// Reads the packed bitmaps this file writes (8 and 24 bits, bottom-up).
bool read_pixel(const std::vector<std::uint8_t>& bmp, int x, int y, std::uint32_t* rgb) {
  if (bmp.size() < 40) return false;
  // The bit count is bytes 14-15, after the header size, width, height and planes.
  const int bits = bmp[14] | (bmp[15] << 8);
  const std::size_t table = bits == 8 ? 256 * 4 : 0;
  // Rows are padded to four bytes: 16 for 8-bit, 48 for 24-bit. Row y starts at 40 + table +
  // row_bytes * (15 - y); for example, y = 0 in an 8-bit picture starts at 40 + 1024 + 240 = 1304.
  const std::size_t row_bytes = ((static_cast<std::size_t>(kSide) * bits / 8) + 3) & ~std::size_t{3};
  const std::size_t row = 40 + table + row_bytes * static_cast<std::size_t>(kSide - 1 - y);
  if (bits == 8) {
    if (row + x >= bmp.size()) return false;
    // Palette entries start right after the header, four bytes each in blue, green, red order.
    const std::size_t entry = 40 + std::size_t{bmp[row + x]} * 4;
    *rgb = bmp[entry] | (bmp[entry + 1] << 8) | (bmp[entry + 2] << 16);
    return true;
  }
  const std::size_t at = row + static_cast<std::size_t>(x) * 3;
  // Any depth other than 8 or 24, or a pixel past the end of the data, is not read.
  if (bits != 24 || at + 2 >= bmp.size()) return false;
  *rgb = bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16);
  return true;
}

}  // namespace

std::vector<std::uint8_t> face_bitmap(int id) {
  switch (id) {
    case kFaceSync:
      return pack_8bit(sync_picture(kBackground));
    case kFaceHelp:
      return pack_8bit(help_picture());
    case kFaceWizard:
      return pack_8bit(wizard_picture());
    case kFaceLog:
      return pack_8bit(log_picture());
    case kFaceSettings:
      return pack_8bit(settings_picture());
    case kFaceToolbarSync:
      // The toolbar picture uses a different background and 24-bit colour, and build_command_bar
      // pastes it without a mask.
      return pack_24bit(sync_picture(kToolbarBackground));
    default:
      return {};
  }
}

std::vector<std::uint8_t> face_mask(const std::vector<std::uint8_t>& bitmap) {
  std::uint32_t background = 0;
  // An empty or too short bitmap yields an empty mask.
  if (!read_pixel(bitmap, 0, 0, &background)) return {};
  std::vector<std::uint8_t> out;
  // Mask rows hold 16 bits in 2 bytes padded to 4, so the image is 4 x 16 = 64 bytes; palette
  // index 0 is black and 1 white.
  put_header(out, 1, 2, 4 * kSide);
  put_colour(out, 0x000000);
  put_colour(out, 0xFFFFFF);
  for (int y = kSide - 1; y >= 0; --y) {
    std::uint8_t row[4] = {};
    for (int x = 0; x < kSide; ++x) {
      std::uint32_t rgb = 0;
      read_pixel(bitmap, x, y, &rgb);
      // Bits run from the most significant: x = 0 sets 0x80 of byte 0, and x = 9 sets 0x40 of byte
      // 1.
      if (rgb == background) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row, row + 4);
  }
  return out;
}
