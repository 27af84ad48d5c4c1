#pragma once
// File names of waterfall snapshots: the beacon, the band and the minute the
// picture was taken, e.g. "4U1UN -14MHz-020315-1234.bmp" for 4U1UN's 14 MHz
// waterfall saved on 15 March 2002 at 12:34.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace beacons {

// Name built from
//   - the frame caption up to and including its first blank (empty when it has none,
//     so the name starts with "-" before a beacon has been picked on the map),
//   - "-" and bandName(band) for band 0 to 4 (nothing after the "-" for other indexes),
//   - "-" and the date of `when` as yymmdd, "-" and its time as hhmm (hours 00 to 23),
//   - ".bmp".
// Path separators in the caption become "_" so that the file always lands in the
// working folder.
QString snapshotName(const QString& caption, int16_t band, const QDateTime& when);

} // namespace beacons
