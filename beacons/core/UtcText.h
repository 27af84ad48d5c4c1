#pragma once
// UTC times as people type them on the command line and in the export dialog,
// and as the history's CSV writes them. One definition for every reader and
// writer of such times.
//
// Accepted text (surrounding blanks ignored, letters in either case):
//   2026-01-01T12:00:00Z   date, time with seconds, Z for UTC
//   2026-01-01T12:00Z      time without seconds: second 0
//   2026-01-01 12:00:00Z   a blank in place of the T
//   2026-01-01             date alone: 00:00:00 UTC of that day
//   2026-01-01T12:00:00.5Z a fraction of a second, where the reader takes one
//                          (SecondFraction::Allowed): digits after the
//                          seconds, rounded to the nearest millisecond
// The year has four digits (0001 to 9999), the other fields two. A time needs
// the Z: without it the text could mean local time, and a silent guess would
// shift every report by the time zone. Offsets (+01:00), leap seconds (:60),
// impossible dates (2026-02-29) and, unless allowed, fractions of a second
// are refused.

#include <QString>
#include <cstdint>

namespace beacons {

struct UtcParseResult {
    bool ok = false;
    int64_t seconds = 0;      // seconds since 1970-01-01T00:00:00Z (negative before), the
                              // fraction dropped; 0 on failure
    int64_t milliseconds = 0; // the same time in milliseconds with the fraction (rounded to
                              // the nearest millisecond); 0 on failure
    QString error;            // why the text was refused, for the user; empty on success
};

// Whether a reader takes fractions of a second: the history's slots start on
// whole seconds, a recording may start anywhere.
enum class SecondFraction { Refused, Allowed };

UtcParseResult parseUtc(const QString& text, SecondFraction fraction = SecondFraction::Refused);

// seconds since 1970-01-01T00:00:00Z -> "2026-01-01T12:00:00Z" (years 0001 to 9999).
QString formatUtc(int64_t seconds);

// Days since 1970-01-01 of the proleptic Gregorian date year/month 1..12/day 1..31.
int64_t daysFromCivil(int year, int month, int day);

} // namespace beacons
