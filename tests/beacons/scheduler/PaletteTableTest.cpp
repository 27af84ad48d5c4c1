#include "FFTdisplay.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <limits>
#include <random>

using namespace beacons;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kOutOfRange = qRgb(0, 0, 255);

// Entry n of a test palette with a given tint: every entry differs from its
// neighbours and from the same entry of another tint.
QRgb testColour(int n, int tint) {
    return qRgb(n, (n + tint) % 256, tint);
}

QByteArray testPalette(int groups, int tint) {
    QByteArray text;
    for (int n = 0; n < groups; ++n) {
        const QRgb c = testColour(n % 256, tint);
        text += QByteArray::number(qRed(c)) + ' ' + QByteArray::number(qGreen(c)) + ' ' +
                QByteArray::number(qBlue(c)) + '\n';
    }
    return text;
}

// Group k of the small files below is (3k + 1, 3k + 2, 3k + 3).
QRgb smallGroup(int k) {
    return qRgb(3 * k + 1, 3 * k + 2, 3 * k + 3);
}

void expectEntries(const PaletteTable& table, int newGroups, int oldTint) {
    for (int n = 0; n < PaletteTable::kLoadableEntries; ++n) {
        const QRgb expected = n < newGroups ? smallGroup(n) : testColour(n, oldTint);
        if (table.colorFor(n) != expected)
            ADD_FAILURE() << "entry " << n;
    }
    EXPECT_EQ(table.colorFor(256), kBlack);
}

} // namespace

TEST(PaletteTable, StartsBlackAndNeverLoadsEntry256) {
    PaletteTable table;
    for (int v = 0; v <= 256; ++v)
        ASSERT_EQ(table.colorFor(v), kBlack) << v;
    EXPECT_TRUE(table.loadFromBytes(testPalette(257, 5)));
    EXPECT_EQ(table.colorFor(255), testColour(255, 5));
    EXPECT_EQ(table.colorFor(256), kBlack);
}

TEST(PaletteTable, ShorterFileKeepsTheLaterEntriesOfTheEarlierOne) {
    PaletteTable table;
    ASSERT_TRUE(table.loadFromBytes(testPalette(256, 40)));
    ASSERT_TRUE(table.loadFromBytes("1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\n"
                                    "16 17 18\n19 20 21\n22 23 24\n25 26 27\n28 29 30\n"));
    expectEntries(table, 10, 40);
}

TEST(PaletteTable, SeparatorsAndLineEnds) {
    struct Row {
        const char* name;
        QByteArray text;
    };
    const Row rows[] = {
        {"commas", "1,2,3\n4,5,6\n7,8,9\n"},
        {"blanks_crlf", "1 2 3\r\n4 5 6\r\n7 8 9\r\n"},
        {"mixed_no_final_line_end", "1, 2, 3\n\n4\t5\t6,7 ,8 ,9"},
        {"one_line", "1 2 3 4 5 6 7 8 9"},
        {"utf8_byte_order_mark", "\xEF\xBB\xBF"
                                 "1,2,3\n4,5,6\n7,8,9\n"},
        {"leading_zeros", "001 002 003\n4 5 6\n7 8 009\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PaletteTable table;
        ASSERT_TRUE(table.loadFromBytes(row.text));
        EXPECT_EQ(table.colorFor(0), smallGroup(0));
        EXPECT_EQ(table.colorFor(1), smallGroup(1));
        EXPECT_EQ(table.colorFor(2), smallGroup(2));
        EXPECT_EQ(table.colorFor(3), kBlack);
    }
}

TEST(PaletteTable, FaultsStopReadingAndKeepWhatWasReadBefore) {
    struct Row {
        const char* name;
        QByteArray text;
        bool ok;
        int groupsStored;
    };
    const Row rows[] = {
        {"empty_file", "", true, 0},
        {"only_line_ends", "\n\r\n\n", true, 0},
        {"letter_in_a_group", "1 2 3\n4 x 6\n", false, 1},
        {"unreadable_bytes", QByteArray("1 2 3\n\xff\xfe\x00\x01", 10), false, 1},
        {"nul_byte_between_groups", QByteArray("1 2 3\n\0 4 5 6", 13), false, 1},
        {"decimal_point", "1 2 3\n4.5 6 7\n", false, 1},
        {"negative_number", "1 2 3\n-4 5 6\n", false, 1},
        {"group_cut_short", "1 2 3\n4 5 6\n7 8", false, 2},
        {"number_above_255", "1 2 3\n4 256 6\n", false, 1},
        {"number_longer_than_any_integer", "1 2 3\n4 5 99999999999999999999999999\n", false, 1},
        {"broken_byte_order_mark",
         "\xEF\xBB"
         "1 2 3\n",
         false, 0},
        {"garbage_right_after_a_group", "1 2 3\n4 5 6x", false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PaletteTable table;
        ASSERT_TRUE(table.loadFromBytes(testPalette(256, 77)));
        EXPECT_EQ(table.loadFromBytes(row.text).ok(), row.ok);
        expectEntries(table, row.groupsStored, 77);
    }
}

TEST(PaletteTable, ReadsAtMost256Groups) {
    PaletteTable table;
    EXPECT_TRUE(table.loadFromBytes(testPalette(300, 9)));
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(table.colorFor(n), testColour(n, 9)) << n;
    EXPECT_EQ(table.colorFor(256), kBlack);

    // Whatever follows the 256th group is not looked at.
    EXPECT_TRUE(table.loadFromBytes(testPalette(256, 11) + "garbage \xff 1000"));
    EXPECT_EQ(table.colorFor(255), testColour(255, 11));
}

TEST(PaletteTable, FilesThatCannotBeReadLeaveTheTable) {
    PaletteTable table;
    ASSERT_TRUE(table.loadFromBytes(testPalette(256, 3)));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    EXPECT_FALSE(table.load(dir.filePath("missing.pal")));
    EXPECT_FALSE(table.load(QString()));
    EXPECT_FALSE(table.load(dir.path())); // a folder
    expectEntries(table, 0, 3);

    QFile file(dir.filePath("short.pal"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1,2,3\n4,5,6\n");
    file.close();
    EXPECT_TRUE(table.load(file.fileName()));
    expectEntries(table, 2, 3);
}

TEST(PaletteTable, LongFileIsReadInPiecesAcrossNumberBoundaries) {
    // Padding puts group boundaries and numbers across the reader's 4096-byte pieces.
    QTemporaryDir dir;
    QFile file(dir.filePath("padded.pal"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int n = 0; n < 256; ++n) {
        const QRgb c = testColour(n, 21);
        text += QByteArray(37, ' ') + QByteArray::number(qRed(c)) + ",\t" +
                QByteArray::number(qGreen(c)) + ' ' + QByteArray::number(qBlue(c)) + "\r\n";
    }
    file.write(text);
    file.close();
    ASSERT_GT(text.size(), 8192);

    PaletteTable table;
    EXPECT_TRUE(table.load(file.fileName()));
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(table.colorFor(n), testColour(n, 21)) << n;
}

TEST(PaletteTable, ValuesOutsideTheTableNeverIndexIt) {
    PaletteTable table;
    ASSERT_TRUE(table.loadFromBytes(testPalette(256, 1)));
    for (int32_t v :
         {-1, 257, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(table.colorFor(v), kOutOfRange) << v;
    EXPECT_EQ(table.colorFor(256), kBlack);
}

TEST(PaletteTable, RandomBytesNeverWriteBeyondTheLoadableEntries) {
    // Bytes drawn mostly from the file's own alphabet so the reader gets deep
    // into files before a fault.
    const char alphabet[] = "0123456789012345678901234567890123456789 ,\n\r\t-.x\xef\xbb\xbf\xff";
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int> length(0, 4000);
    PaletteTable table;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(length(random), '\0');
        for (char& c : bytes)
            c = alphabet[pick(random)];
        table.loadFromBytes(bytes);
        ASSERT_EQ(table.colorFor(256), kBlack) << "round " << round;
    }
}

TEST(PaletteTable, DeliveredPalettesKeepNoiseDarkAndLiftSignals) {
    // The analyser puts band noise at about 30 to 50 and a carrier 10 dB above
    // its bin's noise at 100 or more.
    const auto brightness = [](QRgb c) {
        return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    };
    for (const char* name : {"volcano.pal", "coldfire.pal", "topo.pal"}) {
        SCOPED_TRACE(name);
        PaletteTable table;
        ASSERT_TRUE(table.load(QDir(QStringLiteral(BEACONS_DATA_DIR)).filePath(name)));
        for (int v = 0; v <= 50; ++v)
            EXPECT_LT(brightness(table.colorFor(v)), 40.0) << v;
        for (int v = 100; v <= 255; ++v)
            EXPECT_GE(brightness(table.colorFor(v)), 90.0) << v;
    }
}

TEST(PaletteTable, AFaultIsReportedWithItsLineAndThatLinesText) {
    struct Row {
        const char* name;
        QByteArray text;
        int groups;
        int line;
        QString lineText;
        QString reason;
    };
    const QString notANumber = QStringLiteral("something other than numbers, commas and blanks");
    const QString above255 = QStringLiteral("a number above 255");
    const QString cutShort =
        QStringLiteral("a group of fewer than three numbers at the end of the file");
    const Row rows[] = {
        {"letter_in_a_group", "1 2 3\n4 x 6\n7 8 9\n", 1, 2, "4 x 6", notANumber},
        {"number_above_255", "1 2 3\n4,256,6\n", 1, 2, "4,256,6", above255},
        {"crlf_line_end_not_shown", "1 2 3\r\n4 5 6\r\n# comment\r\n", 2, 3, "# comment",
         notANumber},
        {"tabs_shown_as_blanks", "1\t2\t3\n4\tx\n", 1, 2, "4 x", notANumber},
        {"after_byte_order_mark",
         "\xEF\xBB\xBF"
         "red green blue\n",
         0, 1, "red green blue", notANumber},
        {"cut_short_on_the_last_line", "1 2 3\n4 5 6\n7 8", 2, 3, "7 8", cutShort},
        {"cut_short_then_empty_lines", "1 2 3\n7 8\n\n\n", 1, 2, "7 8", cutShort},
        {"cut_short_group_spread_over_lines", "1 2 3\n4\n5\n", 1, 2, "4", cutShort},
        {"control_bytes_shown_as_question_marks", QByteArray("1 2 3\n4 \x01\x02 6\n", 13), 1, 2,
         "4 ?? 6", notANumber},
        {"long_line_cut_to_sixty_characters", "1 2 3\n4 5 6 " + QByteArray(100, 'y') + "\n", 2, 2,
         "4 5 6 " + QString(51, QLatin1Char('y')) + "...", notANumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PaletteTable table;
        const PaletteLoad loaded = table.loadFromBytes(row.text);
        EXPECT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.outcome, PaletteLoad::Outcome::Fault);
        EXPECT_EQ(loaded.groups, row.groups);
        EXPECT_EQ(loaded.line, row.line);
        EXPECT_EQ(loaded.lineText, row.lineText);
        EXPECT_EQ(loaded.reason, row.reason);
    }
}

TEST(PaletteTable, TheWarningNamesTheFileTheLineAndWhatIsUsedInstead) {
    QTemporaryDir dir;
    const QString faulty = dir.filePath("topo.pal");
    QFile file(faulty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0 0 0\n10 10 10\n20 20 2O\n");
    file.close();

    PaletteTable table;
    const PaletteLoad partial = table.load(faulty);
    EXPECT_EQ(partial.file, faulty);
    EXPECT_EQ(partial.message(),
              QStringLiteral("Palette file \"%1\", line 3 \"20 20 2O\": something other than "
                             "numbers, commas and blanks; only its first 2 colours are used.")
                  .arg(faulty));

    const PaletteLoad missing = table.load(dir.filePath("volcano.pal"));
    EXPECT_EQ(missing.outcome, PaletteLoad::Outcome::Unreadable);
    EXPECT_TRUE(missing.message().startsWith(
        QStringLiteral("Palette file \"%1\" cannot be read (").arg(dir.filePath("volcano.pal"))));
    EXPECT_TRUE(missing.message().endsWith(QStringLiteral("the built-in colours are used.")));
    EXPECT_FALSE(missing.reason.isEmpty());

    EXPECT_TRUE(table.loadFromBytes("1 2 3\n").message().isEmpty());
}

// A palette file that could not be read left the table all black, and every new
// waterfall line was painted black without a word.
TEST(PaletteTable, UnreadablePaletteNoLongerPaintsWaterfallsBlack) {
    QTemporaryDir dir;
    int32_t spectrum[kSpectrumBins];
    for (int i = 0; i < kSpectrumBins; ++i)
        spectrum[i] = 100; // magenta in the built-in map, black in an empty table
    const BinWindow window = binWindow(800);

    struct Row {
        const char* name;
        QByteArray before; // read into the table first; empty: nothing
        QByteArray file;   // then this; null: a file that does not exist
        bool builtIn;      // the lines are painted in the built-in map
        QRgb at100;
    };
    const QByteArray good = testPalette(256, 7);
    const Row rows[] = {
        {"missing_file_at_start", {}, QByteArray(), true, qRgb(227, 17, 251)},
        {"missing_file_after_a_good_one", good, QByteArray(), true, qRgb(227, 17, 251)},
        {"fault_before_the_first_group", good, "junk\n", true, qRgb(227, 17, 251)},
        {"fault_after_two_groups_keeps_the_table", good, "1 2 3\n4 5 6\nx\n", false,
         testColour(100, 7)},
        {"empty_file_keeps_the_table", good, "", false, testColour(100, 7)},
        {"good_file", {}, good, false, testColour(100, 7)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PaletteTable table;
        if (!row.before.isEmpty()) {
            ASSERT_TRUE(table.loadFromBytes(row.before));
        }
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".pal");
        if (!row.file.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.file);
        }
        table.load(path);
        EXPECT_EQ(table.usesBuiltInMap(), row.builtIn);
        QImage image(kWaterfallWidthPx, kWaterfallHeightPx, QImage::Format_RGB32);
        image.fill(Qt::white);
        drawWaterfallLine(image, spectrum, window, false, table);
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, 0), row.at100) << "column " << x;
        EXPECT_EQ(waterfallColor(100, false, table), row.at100);
        // The built-in map itself never changes with the table.
        EXPECT_EQ(waterfallColor(100, true, table), qRgb(227, 17, 251));
    }
}

TEST(PaletteTable, AReadableFileAfterAnUnreadableOnePutsTheTableBackInUse) {
    PaletteTable table;
    EXPECT_FALSE(table.load(QStringLiteral("/nonexistent/coldfire.pal")));
    EXPECT_TRUE(table.usesBuiltInMap());
    ASSERT_TRUE(table.loadFromBytes("1 2 3\n"));
    EXPECT_FALSE(table.usesBuiltInMap());
    EXPECT_EQ(waterfallColor(0, false, table), qRgb(1, 2, 3));
    EXPECT_EQ(waterfallColor(1, false, table), kBlack); // never loaded since start
    EXPECT_EQ(waterfallColor(256, false, table), kBlack);
    EXPECT_EQ(waterfallColor(257, false, table), kOutOfRange);
}
