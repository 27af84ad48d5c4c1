#include "FFTdisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <set>
#include <vector>

using namespace beacons;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kMagenta = qRgb(227, 17, 251);
const QRgb kGreen = qRgb(45, 253, 15);
const QRgb kRed = qRgb(251, 40, 17);
const QRgb kYellow = qRgb(248, 253, 53);

struct ColourRow {
    const char* name;
    int16_t value;
    QRgb colour;
};

const ColourRow kTraditionalRows[] = {
    {"top_of_scale", 255, kYellow},
    {"yellow_starts", 140, kYellow},
    {"red_ends", 139, kRed},
    {"red_starts", 120, kRed},
    {"green_ends", 119, kGreen},
    {"green_starts", 110, kGreen},
    {"magenta_ends", 109, kMagenta},
    {"magenta_starts", 100, kMagenta},
    {"blue_ends", 99, kBlue},
    {"blue_starts", 51, kBlue},
    {"black_ends", 50, kBlack},
    {"zero", 0, kBlack},
    {"just_above_scale", 256, kBlue},
    {"just_below_scale", -1, kBlue},
    {"int16_max", std::numeric_limits<int16_t>::max(), kBlue},
    {"int16_min", std::numeric_limits<int16_t>::min(), kBlue},
};

struct WindowRow {
    const char* name;
    int32_t centreHz;
    int lower, upper;
};

const WindowRow kWindowRows[] = {
    {"default_centre_800", 800, 179, 230},
    {"top_of_slider_1000", 1000, 230, 282},
    {"bottom_of_slider_300", 300, 51, 102},
    {"centre_0_held_at_first_bin", 0, 0, 26},
    {"upper_end_held_at_last_bin", 4000, 998, 1024},
    {"far_above_range", 1000000, 1024, 1024},
    {"far_below_range", -1000000, 0, 0},
    {"int32_max", std::numeric_limits<int32_t>::max(), 1024, 1024},
    {"int32_min", std::numeric_limits<int32_t>::min(), 0, 0},
};

} // namespace

TEST(TraditionalColor, ColourMap) {
    for (const auto& row : kTraditionalRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(traditionalColor(row.value), row.colour);
    }
}

TEST(BinWindow, AroundTheAnalyserCentreAndInsideTheArray) {
    for (const auto& row : kWindowRows) {
        SCOPED_TRACE(row.name);
        const BinWindow w = binWindow(row.centreHz);
        EXPECT_EQ(w.lower, row.lower);
        EXPECT_EQ(w.upper, row.upper);
    }
}

namespace {

// A 41 x 475 waterfall whose rows each hold their own colour, so a scroll by
// one row can be told from any other movement.
class WaterfallLine : public ::testing::Test {
protected:
    void SetUp() override {
        image = QImage(kWaterfallWidthPx, kWaterfallHeightPx, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, rowColour(y));
        spectrum.fill(-7); // outside the window: must never be read
    }

    static QRgb rowColour(int y) { return qRgb(y % 256, 1 + y / 256, 99); }

    void fillWindow(BinWindow w, int32_t value) {
        for (int i = w.lower; i <= w.upper; ++i)
            spectrum[i] = value;
    }

    std::vector<int> columnsIn(QRgb colour) const {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, 0) == colour)
                columns.push_back(x);
        return columns;
    }

    QImage image;
    std::array<int32_t, kSpectrumBins> spectrum{};
    PaletteTable palette;
};

} // namespace

TEST_F(WaterfallLine, ScrollsOneRowAndPaintsTheWholeTopRow) {
    const BinWindow w = binWindow(800);
    fillWindow(w, 150);
    drawWaterfallLine(image, spectrum.data(), w, true, palette);

    EXPECT_EQ(columnsIn(kYellow).size(), static_cast<size_t>(kWaterfallWidthPx));
    // Every older row one pixel lower, the bottom one gone; a write past the
    // right edge of the top row would show in row 1's first pixels.
    for (int y = 1; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != rowColour(y - 1))
                FAIL() << "pixel " << x << "," << y;
        }
    }
}

TEST_F(WaterfallLine, EveryBinReachesAColumnUpToTheRightEdge) {
    // Centre 1000 Hz: 53 bins, 636 twips of line on a 615-twip box.
    const BinWindow w = binWindow(1000);
    struct Row {
        const char* name;
        int bin; // offset into the window
        std::vector<int> columns;
    };
    const Row rows[] = {
        {"first_bin", 0, {0}},
        {"bin_straddling_two_columns", 1, {0, 1}},
        {"fifth_bin_inside_one_column", 4, {3}},
        {"centre_bin_1000Hz", 26, {20, 21}},
        {"last_bin_cut_by_the_edge", 51, {40}},
        {"bin_beyond_the_edge", 52, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        fillWindow(w, 40);
        spectrum[w.lower + row.bin] = 150;
        drawWaterfallLine(image, spectrum.data(), w, true, palette);
        EXPECT_EQ(columnsIn(kYellow), row.columns);
        EXPECT_EQ(columnsIn(kBlack).size(), kWaterfallWidthPx - row.columns.size());
    }
}

TEST_F(WaterfallLine, PaletteAndOutOfRangeValues) {
    QByteArray file;
    for (int n = 0; n < 256; ++n)
        file += QByteArray::number(n) + ',' + QByteArray::number(255 - n) + ",7\n";
    ASSERT_TRUE(palette.loadFromBytes(file));

    struct Row {
        const char* name;
        bool traditional;
        int32_t value;
        QRgb colour;
    };
    const Row rows[] = {
        {"palette_entry", false, 10, qRgb(10, 245, 7)},
        {"palette_top_entry", false, 255, qRgb(255, 0, 7)},
        {"value_256_uses_the_black_entry", false, 256, kBlack},
        {"palette_above_table", false, 300, kBlue},
        {"palette_negative", false, -5, kBlue},
        {"palette_int32_max", false, std::numeric_limits<int32_t>::max(), kBlue},
        {"traditional_beyond_int16_not_wrapped", true, 65536 + 30, kBlue},
        {"traditional_far_negative_not_wrapped", true, -65536 + 150, kBlue},
    };
    const BinWindow w = binWindow(800);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fillWindow(w, row.value);
        drawWaterfallLine(image, spectrum.data(), w, row.traditional, palette);
        EXPECT_EQ(columnsIn(row.colour).size(), static_cast<size_t>(kWaterfallWidthPx));
    }
}

TEST_F(WaterfallLine, OtherImageFormatsAreConvertedOnce) {
    const BinWindow w = binWindow(800);
    for (QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        SCOPED_TRACE(format);
        SetUp();
        fillWindow(w, 150);
        image = image.convertToFormat(format);
        drawWaterfallLine(image, spectrum.data(), w, true, palette);
        EXPECT_EQ(image.depth(), 32);
        EXPECT_EQ(columnsIn(kYellow).size(), static_cast<size_t>(kWaterfallWidthPx));
        EXPECT_EQ(image.pixel(40, 1), rowColour(0));
        EXPECT_EQ(image.pixel(0, image.height() - 1), rowColour(image.height() - 2));
    }
}

TEST_F(WaterfallLine, DegenerateInputsDrawNothingOutsideTheImage) {
    QImage none;
    drawWaterfallLine(none, spectrum.data(), binWindow(800), true, palette);
    EXPECT_TRUE(none.isNull());

    const QImage before = image;
    drawWaterfallLine(image, nullptr, binWindow(800), true, palette);
    EXPECT_EQ(image, before);

    // A reversed window paints nothing; the top row keeps what it showed.
    drawWaterfallLine(image, spectrum.data(), BinWindow{500, 400}, true, palette);
    EXPECT_EQ(columnsIn(rowColour(0)).size(), static_cast<size_t>(kWaterfallWidthPx));
    EXPECT_EQ(image.pixel(0, 1), rowColour(0));

    // A window held at the last bin paints one bin's columns, reading bin 1024 only.
    spectrum[1024] = 150;
    drawWaterfallLine(image, spectrum.data(), BinWindow{2000, 3000}, true, palette);
    EXPECT_EQ(columnsIn(kYellow), (std::vector<int>{0}));
}
