#pragma once
// The pictures on the window's small buttons: help, and the browser's back,
// forward and stop. They are drawn here rather than taken from the desktop's
// icon theme: the first look-up in a theme reads its whole index (about 10 ms,
// a third of the time the window took to build), and the window's first
// painting would wait for it.

#include <QIcon>

namespace beacons {

enum class ButtonPicture { Help, Back, Forward, Stop };

// The picture at 16 and 32 pixels (for screens that scale by two).
QIcon buttonIcon(ButtonPicture picture);

} // namespace beacons
