#pragma once

#include <string>
#include <string_view>

namespace qm::service {

// Changes whenever normalise_item changes, so that stored match keys are
// computed again.
inline constexpr int kMatchVersion = 1;

// The content of an item reduced to what identifies it, so that two texts of
// the same contact, event or task compare equal however a client wrote them:
// property order, letter case of names and parameters, folding, line ends,
// quoted-printable or base64 encoding, charset labels, escapes, blanks inside
// values, empty properties (also those of separators only) and trailing empty
// components do not count, and neither do the properties a client or server
// adds on its own: VERSION, PRODID, REV, UID, LAST-MODIFIED, CREATED,
// DCREATED, DTSTAMP, SEQUENCE, X-IRMC-LUID, X-EVOLUTION-*, the calendar's
// TZ and DAYLIGHT, FN beside a non-empty N (its display form) and a
// DESCRIPTION that repeats the SUMMARY. Texts that
// are not vCard or vCalendar are compared as they are, apart from line ends.
std::string normalise_item(std::string_view data);

// A short fixed-length digest of a normalised text, kept with each item to
// find slow-sync partners quickly; equal digests are confirmed by comparing
// the normalised texts.
std::string match_key_of(std::string_view normalised);

}  // namespace qm::service
