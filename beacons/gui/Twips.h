#pragma once
// The window layout is designed in twips (1/1440 inch); at the design
// resolution 15 twips make one pixel.

#include <QRect>

namespace beacons {

constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, to the nearest pixel (615 twips -> 41 px, 625 -> 42 px).
constexpr int px(int twips) {
    return twips >= 0 ? (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel)
                      : -((-2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel));
}

// A control's place and size given in twips: left, top, width, height.
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace beacons
