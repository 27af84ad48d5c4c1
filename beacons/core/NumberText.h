#pragma once
// The one way this program turns numbers into text and back, and doubles into
// integers. Captions, labels and the settings store all go through these.

#include <QString>
#include <cstdint>

namespace beacons {

// Decimal digits preceded by one blank when not negative, a minus sign otherwise:
// 0 -> " 0", 42 -> " 42", -7 -> "-7".
QString numberText(int64_t value);

// The number a text begins with: blanks (spaces and tabs) anywhere are ignored, an
// optional sign and digits with an optional decimal point are read up to the first
// other character. Text that does not begin with a number gives 0.
double leadingNumber(const QString& text);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2),
// saturated to the target's range; NaN gives 0.
int16_t roundToInt16(double value);
int32_t roundToInt32(double value);

} // namespace beacons
