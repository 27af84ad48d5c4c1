#include "FFTdisplay.h"

#include "NumberText.h"

#include <QByteArrayView>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>

namespace beacons {

QRgb traditionalColor(int16_t v) {
    if (v < 0 || v > 255)
        return qRgb(0, 0, 255);
    if (v >= 140)
        return qRgb(248, 253, 53);
    if (v >= 120)
        return qRgb(251, 40, 17);
    if (v >= 110)
        return qRgb(45, 253, 15);
    if (v >= 100)
        return qRgb(227, 17, 251);
    if (v >= 51)
        return qRgb(0, 0, 255);
    return qRgb(0, 0, 0);
}

BinWindow binWindow(int32_t centreHz) {
    const auto bin = [](double hz) {
        const int rounded = roundToInt16(hz / kBinWidthHz);
        return static_cast<int16_t>(std::clamp(rounded, 0, kSpectrumBins - 1));
    };
    const double centre = centreHz;
    return {bin(centre - kWindowHalfWidthHz), bin(centre + kWindowHalfWidthHz)};
}

namespace {

// Reads palette groups from a byte stream fed in pieces and stores each group
// into the table as soon as its third number is complete.
class GroupReader {
public:
    explicit GroupReader(QRgb* entries) : entries_(entries) {}

    bool reading() const { return state_ == State::Reading; }

    void feed(const char* data, qsizetype size) {
        for (qsizetype i = 0; i < size && reading(); ++i)
            take(static_cast<unsigned char>(data[i]));
    }

    // End of the bytes: completes a number in progress. True when no fault occurred.
    bool finish() {
        if (reading()) {
            if (bomMatched_ > 0 && bomMatched_ < 3)
                state_ = State::Fault;
            else if (number_ >= 0)
                endNumber();
        }
        if (reading())
            state_ = numbersInGroup_ == 0 ? State::Complete : State::Fault;
        return state_ == State::Complete;
    }

private:
    enum class State { Reading, Complete, Fault };
    static constexpr unsigned char kBom[3] = {0xef, 0xbb, 0xbf};

    void take(unsigned char c) {
        if (position_ < 3 && bomMatched_ == position_ && c == kBom[position_]) {
            ++bomMatched_;
            ++position_;
            return;
        }
        ++position_;
        if (bomMatched_ > 0 && bomMatched_ < 3) {
            state_ = State::Fault; // the start of a byte-order mark, then something else
            return;
        }
        if (c >= '0' && c <= '9') {
            number_ = (number_ < 0 ? 0 : number_ * 10) + (c - '0');
            if (number_ > 255)
                state_ = State::Fault;
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (number_ >= 0)
                endNumber();
        } else {
            state_ = State::Fault;
        }
    }

    void endNumber() {
        group_[numbersInGroup_++] = number_;
        number_ = -1;
        if (numbersInGroup_ < 3)
            return;
        numbersInGroup_ = 0;
        entries_[groups_++] = qRgb(group_[0], group_[1], group_[2]);
        if (groups_ == PaletteTable::kLoadableEntries)
            state_ = State::Complete;
    }

    QRgb* entries_;
    State state_ = State::Reading;
    int groups_ = 0;
    int group_[3] = {0, 0, 0};
    int numbersInGroup_ = 0;
    int number_ = -1;  // -1: no number in progress; otherwise 0..255
    int position_ = 0; // bytes taken, counted only as far as a byte-order mark can reach
    int bomMatched_ = 0;
};

int16_t saturateToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

} // namespace

PaletteTable::PaletteTable() {
    colors_.fill(qRgb(0, 0, 0));
}

bool PaletteTable::load(const QString& path) {
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    GroupReader reader(colors_.data());
    char buffer[4096];
    while (reader.reading()) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return false; // a read error: the groups read so far stay
        if (got == 0)
            break;
        reader.feed(buffer, got);
    }
    return reader.finish();
}

bool PaletteTable::loadFromBytes(QByteArrayView bytes) {
    GroupReader reader(colors_.data());
    reader.feed(bytes.data(), bytes.size());
    return reader.finish();
}

void drawWaterfallLine(QImage& image, const int32_t* spectrum1025, BinWindow w, bool traditional,
                       const PaletteTable& palette) {
    if (image.isNull() || spectrum1025 == nullptr)
        return;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        image.convertTo(QImage::Format_RGB32);
        break;
    }

    // Scroll: the rows of a QImage lie one after another, bytesPerLine apart.
    const qsizetype rowBytes = image.bytesPerLine();
    uchar* bits = image.bits();
    if (image.height() > 1)
        std::memmove(bits + rowBytes, bits, static_cast<size_t>(rowBytes) * (image.height() - 1));

    const int lower = std::clamp<int>(w.lower, 0, kSpectrumBins - 1);
    const int upper = std::clamp<int>(w.upper, 0, kSpectrumBins - 1);
    if (upper < lower)
        return;
    const int binCount = upper - lower + 1;
    const int32_t* bins = spectrum1025 + lower;
    auto* top = reinterpret_cast<QRgb*>(bits);
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        const int leftTwip = x * kWaterfallTwipsPerPixel;
        const int first = leftTwip / kBinTwips;
        if (first >= binCount)
            break; // the line ends inside the image; the rest of the row stays
        const int last =
            std::min((leftTwip + kWaterfallTwipsPerPixel - 1) / kBinTwips, binCount - 1);
        int32_t v = bins[first];
        for (int i = first + 1; i <= last; ++i)
            v = std::max(v, bins[i]);
        top[x] = traditional ? traditionalColor(saturateToInt16(v)) : palette.colorFor(v);
    }
}

} // namespace beacons
