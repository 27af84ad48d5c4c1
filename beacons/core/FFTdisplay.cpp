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

constexpr int kLineTextLimit = 60;     // characters of a faulty line shown to the user
constexpr int kLineBytesKept = 4 * 60; // bytes kept of a line: enough for 60 UTF-8 characters

const char* const kNotANumber = "something other than numbers, commas and blanks";
const char* const kAbove255 = "a number above 255";
const char* const kCutShort = "a group of fewer than three numbers at the end of the file";

// Reads palette groups from a byte stream fed in pieces and stores each group
// into the table as soon as its third number is complete. Counts lines as it
// goes so that a fault can be reported with its line; after a fault it takes
// the rest of that line (and nothing more) for the report.
class GroupReader {
public:
    explicit GroupReader(QRgb* entries) : entries_(entries) {}

    // True while bytes still matter: groups are being read, or the rest of the
    // faulty line is being gathered.
    bool wantsMore() const {
        return state_ == State::Reading || (state_ == State::Fault && restOfLine_);
    }
    int groups() const { return groups_; }

    void feed(const char* data, qsizetype size) {
        for (qsizetype i = 0; i < size && wantsMore(); ++i)
            take(static_cast<unsigned char>(data[i]));
    }

    // End of the bytes: completes a number in progress and fills in result.
    void finish(PaletteLoad& result) {
        if (state_ == State::Reading) {
            if (bomMatched_ > 0 && bomMatched_ < 3)
                fault(kNotANumber);
            else if (number_ >= 0)
                endNumber();
        }
        if (state_ == State::Reading) {
            if (numbersInGroup_ == 0) {
                state_ = State::Complete;
            } else {
                // Reported on the line where the unfinished group began.
                fault(kCutShort);
                faultLine_ = groupLine_;
                if (groupLine_ != line_)
                    faultText_ = groupLineText_;
            }
        }
        result.groups = groups_;
        if (state_ == State::Fault) {
            result.outcome = PaletteLoad::Outcome::Fault;
            result.line = faultLine_;
            result.lineText = printable(faultLine_ == line_ ? lineText_ : faultText_);
            result.reason = QString::fromLatin1(faultReason_);
        } else {
            result.outcome = PaletteLoad::Outcome::Read;
        }
    }

private:
    enum class State { Reading, Complete, Fault };
    static constexpr unsigned char kBom[3] = {0xef, 0xbb, 0xbf};

    void take(unsigned char c) {
        if (state_ == State::Fault) {
            if (c == '\n')
                restOfLine_ = false;
            else
                keep(c);
            return;
        }
        if (position_ < 3 && bomMatched_ == position_ && c == kBom[position_]) {
            ++bomMatched_;
            ++position_;
            return;
        }
        ++position_;
        if (c != '\n')
            keep(c);
        if (bomMatched_ > 0 && bomMatched_ < 3) {
            fault(kNotANumber); // the start of a byte-order mark, then something else
            return;
        }
        if (c >= '0' && c <= '9') {
            if (number_ < 0 && numbersInGroup_ == 0)
                groupLine_ = line_;
            number_ = (number_ < 0 ? 0 : number_ * 10) + (c - '0');
            if (number_ > 255)
                fault(kAbove255);
        } else if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (number_ >= 0)
                endNumber();
            if (c == '\n' && state_ == State::Reading) {
                if (numbersInGroup_ > 0 && groupLine_ == line_)
                    groupLineText_ = lineText_;
                ++line_;
                lineText_.clear();
            }
        } else {
            fault(kNotANumber);
        }
    }

    void keep(unsigned char c) {
        if (lineText_.size() < kLineBytesKept)
            lineText_.append(char(c));
    }

    void fault(const char* reason) {
        state_ = State::Fault;
        faultReason_ = reason;
        faultLine_ = line_;
        restOfLine_ = true;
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

    // The line as the user can read it: UTF-8, line-end and control characters
    // dropped or shown as "?", cut to kLineTextLimit characters with "...".
    static QString printable(const QByteArray& bytes) {
        QString text = QString::fromUtf8(bytes);
        while (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        for (QChar& ch : text) {
            if (!ch.isPrint() && ch != QLatin1Char('\t'))
                ch = QLatin1Char('?');
        }
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (text.size() > kLineTextLimit)
            text = text.left(kLineTextLimit - 3) + QStringLiteral("...");
        return text;
    }

    QRgb* entries_;
    State state_ = State::Reading;
    int groups_ = 0;
    int group_[3] = {0, 0, 0};
    int numbersInGroup_ = 0;
    int number_ = -1;  // -1: no number in progress; otherwise 0..255
    int position_ = 0; // bytes taken, counted only as far as a byte-order mark can reach
    int bomMatched_ = 0;
    int line_ = 1;             // line of the byte being read
    QByteArray lineText_;      // bytes of that line so far, without the byte-order mark
    int groupLine_ = 1;        // line where the group in progress began
    QByteArray groupLineText_; // that line, once it has ended
    int faultLine_ = 0;
    QByteArray faultText_; // the faulty line when it is not the current one
    const char* faultReason_ = "";
    bool restOfLine_ = false;
};

int16_t saturateToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

} // namespace

QString PaletteLoad::message() const {
    const QString name =
        QStringLiteral("\"%1\"").arg(file.isEmpty() ? QStringLiteral("(in memory)") : file);
    switch (outcome) {
    case Outcome::Read:
        return QString();
    case Outcome::Unreadable:
        return QStringLiteral("Palette file %1 cannot be read (%2); the built-in colours are used.")
            .arg(name, reason);
    case Outcome::Fault:
        break;
    }
    const QString where = QStringLiteral("Palette file %1, line %2 \"%3\": %4")
                              .arg(name, QString::number(line), lineText, reason);
    if (groups == 0)
        return where + QStringLiteral("; no colour could be read, the built-in colours are used.");
    return where + QStringLiteral("; only its first %1 colours are used.").arg(groups);
}

PaletteTable::PaletteTable() {
    colors_.fill(qRgb(0, 0, 0));
}

PaletteLoad PaletteTable::finishLoad(PaletteLoad result) {
    // A file that gave no colour at all stands the table aside; anything else
    // (an empty file included) puts it back in use.
    usesBuiltInMap_ = result.groups == 0 && result.outcome != PaletteLoad::Outcome::Read;
    return result;
}

PaletteLoad PaletteTable::load(const QString& path) {
    PaletteLoad result;
    result.file = path;
    if (path.isEmpty()) {
        result.outcome = PaletteLoad::Outcome::Unreadable;
        result.reason = QStringLiteral("no file name");
        return finishLoad(result);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = PaletteLoad::Outcome::Unreadable;
        result.reason = file.errorString();
        return finishLoad(result);
    }
    GroupReader reader(colors_.data());
    char buffer[4096];
    while (reader.wantsMore()) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            // A read error: the groups read so far stay.
            result.outcome = PaletteLoad::Outcome::Unreadable;
            result.groups = reader.groups();
            result.reason = file.errorString();
            return finishLoad(result);
        }
        if (got == 0)
            break;
        reader.feed(buffer, got);
    }
    reader.finish(result);
    return finishLoad(result);
}

PaletteLoad PaletteTable::loadFromBytes(QByteArrayView bytes) {
    PaletteLoad result;
    GroupReader reader(colors_.data());
    reader.feed(bytes.data(), bytes.size());
    reader.finish(result);
    return finishLoad(result);
}

QRgb waterfallColor(int32_t v, bool traditional, const PaletteTable& palette) {
    if (traditional || palette.usesBuiltInMap())
        return traditionalColor(saturateToInt16(v));
    return palette.colorFor(v);
}

namespace {

QRgb sourceMarkPixel(int x) {
    return (x / kSourceMarkDash) % 2 == 0 ? kSourceMarkColour : 0xff000000u;
}

} // namespace

void drawSourceMark(QImage& image) {
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_RGB32);
    const qsizetype rowBytes = image.bytesPerLine();
    uchar* bits = image.bits();
    if (image.height() > 1)
        std::memmove(bits + rowBytes, bits, static_cast<size_t>(rowBytes) * (image.height() - 1));
    auto* top = reinterpret_cast<QRgb*>(bits);
    for (int x = 0; x < image.width(); ++x)
        top[x] = sourceMarkPixel(x);
}

bool isSourceMark(const QImage& image, int y) {
    if (image.isNull() || y < 0 || y >= image.height())
        return false;
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) | 0xff000000u) != sourceMarkPixel(x))
            return false;
    return true;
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
        top[x] = waterfallColor(v, traditional, palette);
    }
}

} // namespace beacons
