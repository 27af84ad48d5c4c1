#pragma once
// Turns one spectrum from the analyser into the newest line of a waterfall:
// the window of bins around the analyser centre, the built-in colour map, the
// palette table read from palette files, and the scroll-and-paint of a
// waterfall's persistent image.
//
// Geometry of a waterfall box: 615 x 7125 twips, which is 41 x 475 pixels at
// 15 twips per pixel. Each bin is 12 twips wide on the line, so the line packs
// 0.8 pixel per bin; each line is one pixel row high and pushes the older rows
// down by one pixel.

#include "SpectrumBins.h"

#include <QByteArrayView>
#include <QImage>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>

namespace beacons {

constexpr int32_t kWindowHalfWidthHz = 100; // the line shows centre - 100 Hz to centre + 100 Hz
constexpr int kBinTwips = 12;               // width of one bin on a waterfall line
constexpr int kWaterfallTwipsPerPixel = 15;
constexpr int kWaterfallWidthPx = 41;   // 615 twips
constexpr int kWaterfallHeightPx = 475; // 7125 twips

// Built-in colour map for a spectrum value (0 to 255 from the analyser):
//   0..50 black, 51..99 blue, 100..109 magenta (227,17,251), 110..119 green
//   (45,253,15), 120..139 red (251,40,17), 140..255 yellow (248,253,53);
//   anything below 0 or above 255 blue (0,0,255).
QRgb traditionalColor(int16_t v);

// The bins a waterfall line shows, both ends inclusive, always inside 0..1024.
struct BinWindow {
    int16_t lower;
    int16_t upper;
};
// lower = (centre - 100) / 3.90625 and upper = (centre + 100) / 3.90625, each
// rounded to the nearest bin (halves to even), then held inside 0..1024 so that
// no centre, however wrong, makes the line read outside the spectrum array.
// Centre 800 Hz gives 179..230 (52 bins), 1000 Hz gives 230..282 (53 bins).
BinWindow binWindow(int32_t centreHz);

// What reading a palette file gave: whether it was read without a fault, and
// if not, where and why it stopped, for one warning that names the file and
// the first faulty line.
struct PaletteLoad {
    enum class Outcome {
        Read,       // read to its end or to its 256th group without a fault
        Fault,      // a fault stopped the reading (see PaletteTable)
        Unreadable, // the file cannot be opened or read
    };
    Outcome outcome = Outcome::Read;
    QString file;     // the path as given; empty for bytes held in memory
    int groups = 0;   // groups stored by this reading, 0 to 256
    int line = 0;     // Fault: line of the fault, counted from 1 (line ends are "\n")
    QString lineText; // Fault: that line as printable text, at most 60 characters
    QString reason;   // Fault: what is wrong there; Unreadable: the system's error text

    bool ok() const { return outcome == Outcome::Read; }
    explicit operator bool() const { return ok(); }
    // One sentence for the user naming the file, the line and what is used
    // instead; empty when ok().
    QString message() const;
};

// The colours used when a palette file is chosen instead of the built-in map:
// 257 entries for spectrum values 0 to 256, all black until a file is loaded.
//
// Palette file: plain text, numbers in groups of three (red, green, blue, each
// 0 to 255), one group per entry starting with entry 0. Numbers are decimal
// digits only; they are separated by any run of commas, blanks, tabs and line
// ends. A UTF-8 byte-order mark at the very start is skipped. At most 256 groups
// are read (entries 0 to 255); whatever follows the 256th group is ignored.
// Entry 256 is never loaded and stays black.
//
// Faults end the reading where they occur: any other byte, a number above 255,
// or a group cut short by the end of the file. Each group is stored as soon as
// its third number is complete, so the groups before the fault stay in the table,
// the faulty group is not stored, and entries the file never reached keep what
// they held before (a 10-group file after a 256-group one changes entries 0..9).
//
// A file that gives no colour at all, because it cannot be opened or read or
// because a fault comes before its first group, leaves the entries as they are
// but makes the table stand aside: usesBuiltInMap() turns true and
// waterfallColor() paints the built-in colour map until a later file is read
// without that fate. (An empty file is no fault: it leaves the table in use.)
class PaletteTable {
public:
    static constexpr int kEntries = 257;
    static constexpr int kLoadableEntries = 256;

    PaletteTable();

    // Reads the file at path (see above for what the result holds).
    PaletteLoad load(const QString& path);
    // The same reading on a file's bytes held in memory.
    PaletteLoad loadFromBytes(QByteArrayView bytes);

    // Colour for spectrum value v: entry v for 0 to 256; any other value is
    // outside what the analyser delivers and gives blue (0,0,255), as in the
    // built-in map, without touching the table.
    QRgb colorFor(int32_t v) const {
        return v >= 0 && v < kEntries ? colors_[static_cast<size_t>(v)] : kOutOfRange;
    }
    // True while the last file read gave no colour at all (see above).
    bool usesBuiltInMap() const { return usesBuiltInMap_; }

private:
    static constexpr QRgb kOutOfRange = 0xff0000ffu;
    PaletteLoad finishLoad(PaletteLoad result);

    std::array<QRgb, kEntries> colors_;
    bool usesBuiltInMap_ = false;
};

// The one colouring rule of spectrum values, shared by the 90 waterfalls and
// the analyser's own display: the built-in map when traditional is true or
// the palette table stands aside (usesBuiltInMap), else the table's entry.
// v: any value; outside 0..256 it never indexes the table.
QRgb waterfallColor(int32_t v, bool traditional, const PaletteTable& palette);

// Paints one spectrum as the newest line of a waterfall image.
//
// spectrum1025: the analyser's 1025 bins; only elements w.lower..w.upper are read.
// w: the bins to show, from binWindow (clamped again here to 0..1024).
// traditional: true for the built-in map, false for the palette table; each
//    value is coloured by waterfallColor().
//
// 1. Scroll: every pixel row moves down by one row, the bottom row falls off,
//    the top row keeps what it showed.
// 2. Paint the top row. Bin lower + i covers twips 12i to 12i + 12 of the line;
//    pixel column x covers twips 15x to 15x + 15. Each column x takes the colour
//    of the strongest (largest value) of the one or two bins that overlap it:
//    bins floor(15x / 12) to floor((15x + 14) / 12), as far as the window goes.
//    At 0.8 pixel per bin, plain segment painting would let every fifth bin
//    vanish under its neighbours, hiding a carrier that falls into it; taking
//    the strongest keeps every bin visible. What lies beyond the image's right
//    edge is clipped (at 41 pixels: twip 615, so of 52 bins the last is cut and
//    a 53rd is not shown); columns beyond the window's end keep their old row.
//
// Works in place on 32-bit images (RGB32, ARGB32, ARGB32_Premultiplied); any
// other format is converted to RGB32 once, at the first call.
void drawWaterfallLine(QImage& image, const int32_t* spectrum1025, BinWindow w, bool traditional,
                       const PaletteTable& palette);

// The mark of a change of audio source in a waterfall: a dashed row, 3 pixels
// of kSourceMarkColour and 3 of black, that no spectrum colours so. Lines
// below it came from the source before.
constexpr QRgb kSourceMarkColour = 0xffff00ffu; // RGB 255,0,255
constexpr int kSourceMarkDash = 3;              // pixels of each colour
// Scrolls the image down one row, as a line does, and draws the mark as its
// new top row.
void drawSourceMark(QImage& image);
// Whether row y of the image is such a mark.
bool isSourceMark(const QImage& image, int y);

} // namespace beacons
