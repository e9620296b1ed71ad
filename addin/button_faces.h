#pragma once

// The pictures of the add-in's buttons, 16 x 16, painted in code and handed
// out as packed bitmaps (a 40-byte header, the colour table, the rows from
// the bottom): 239 synchronise, 249 help, 251 first-use wizard, 252 log,
// 253 settings with a 256-colour palette, and 265, the toolbar's
// synchronise button, with 24-bit colour. The pixel at (0, 0) is each
// picture's background.

#include <cstdint>
#include <vector>

inline constexpr int kFaceSync = 239;
inline constexpr int kFaceHelp = 249;
inline constexpr int kFaceWizard = 251;
inline constexpr int kFaceLog = 252;
inline constexpr int kFaceSettings = 253;
inline constexpr int kFaceToolbarSync = 265;

// Empty for an id the add-in has no picture for.
std::vector<std::uint8_t> face_bitmap(int id);

// The mask of a picture: a packed 1-bit bitmap, white (1) where the pixel
// has the background colour of (0, 0), black elsewhere.
std::vector<std::uint8_t> face_mask(const std::vector<std::uint8_t>& bitmap);
