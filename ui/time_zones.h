#pragma once

// The time zones the registration page offers, each with the offset sent
// for it: hours east of Greenwich as written in the item's parentheses.

namespace qm::ui {

struct time_zone {
  const char* text;  // UTF-8
  float offset;
};

inline constexpr int kTimeZoneCount = 74;
// Beijing, selected at start.
inline constexpr int kDefaultTimeZone = 55;

// 0 <= index < kTimeZoneCount.
const time_zone& time_zone_at(int index);

}  // namespace qm::ui
