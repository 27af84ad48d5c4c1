// Distance and bearing tables through the real signal library, the reverse
// bearing rule through a stand-in entry, and the run-time binding.

#include "GridStuff.h"
#include "BeaconTables.h"
#include "keyloom.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace beacons {
namespace {

// The binding casts the looked-up entry to this type; it must be the library's own.
static_assert(std::is_same_v<Loc2BearingFn, decltype(&LOC2BEARING)>);

BeaconTables filledTables() {
    BeaconTables tables;
    tables.fill();
    return tables;
}

int beaconIndex(const char* call) {
    for (int i = 0; i < kBeaconCount; ++i) {
        if (QLatin1String(kBeacons[i].call) == QLatin1String(call))
            return i;
    }
    return -1;
}

struct Distances {
    int16_t km, mi, sp, lp;
    bool operator==(const Distances& o) const {
        return km == o.km && mi == o.mi && sp == o.sp && lp == o.lp;
    }
};

Distances distancesOf(const BeaconTables& t, int i) {
    return {t.beaconDistKm[i], t.beaconDistMi[i], t.beaconBearingSP[i], t.beaconBearingLP[i]};
}

std::ostream& operator<<(std::ostream& os, const Distances& d) {
    return os << d.km << " km, " << d.mi << " mi, SP " << d.sp << ", LP " << d.lp;
}

// ---- tables through the real library ------------------------------------

class DistanceTableTest : public ::testing::Test {
protected:
    KeyloomLoader loader;
    BeaconTables tables = filledTables();
};

TEST_F(DistanceTableTest, DefaultLocatorGivesTheWorkedExamples) {
    ASSERT_TRUE(populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables));
    struct Row {
        const char* call;
        Distances expected;
    };
    // From 4112.34 km at 69.32 deg and 10297.29 km at 132.40 deg; and to the published
    // sites of three beacons whose table locators were once far off: ZL6B at Masterton
    // (RE78tw, 10713.20 km at 222.27 deg; QE88tw gave 231 deg), JA2IGY on Mt. Asama
    // (PM84jk, 8604.61 km at 304.04 deg; OM84jl gave 315 deg) and ZS6DN at Pretoria
    // (KG44dc, 16857.93 km at 74.14 deg; MG94pc gave 296 deg, nearly the other way).
    const Row rows[] = {
        {"4U1UN", {4112, 2555, 69, 249}},   {"LU4AA", {10297, 6398, 132, 312}},
        {"ZL6B", {10713, 6657, 222, 42}},   {"JA2IGY", {8605, 5347, 304, 124}},
        {"ZS6DN", {16858, 10475, 74, 254}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(distancesOf(tables, beaconIndex(row.call)), row.expected) << row.call;
}

TEST_F(DistanceTableTest, LetterCaseOfTheStationLocatorChangesNothing) {
    ASSERT_TRUE(populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables));
    BeaconTables other = filledTables();
    ASSERT_TRUE(populateDistBearingRevBearing(QStringLiteral("cm87XH"), loader, other));
    for (int i = 0; i < kBeaconCount; ++i)
        EXPECT_EQ(distancesOf(other, i), distancesOf(tables, i)) << kBeacons[i].call;
}

TEST_F(DistanceTableTest, UnusableStationLocatorGivesZerosEverywhere) {
    const char* const locators[] = {
        "1M87xh", // six characters, refused by the library
        "CM87x",  // incomplete entry
        "",       // nothing typed
        "CM87xhh" // too long
    };
    for (const char* locator : locators) {
        // Values of an earlier computation must not survive.
        bool usable = false;
        ASSERT_TRUE(
            populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables, &usable));
        EXPECT_TRUE(usable);
        ASSERT_TRUE(
            populateDistBearingRevBearing(QString::fromLatin1(locator), loader, tables, &usable));
        EXPECT_FALSE(usable) << '"' << locator << '"';
        for (int i = 0; i < kBeaconCount; ++i)
            EXPECT_EQ(distancesOf(tables, i), (Distances{0, 0, 0, 0}))
                << '"' << locator << "\" " << kBeacons[i].call;
    }
}

TEST_F(DistanceTableTest, RefusedBeaconLocatorDoesNotInheritTheBeaconBefore) {
    tables.beaconGrid[5] = QStringLiteral("ZZ99zz");
    ASSERT_TRUE(populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables));
    EXPECT_NE(tables.beaconBearingLP[4], 0);
    EXPECT_EQ(distancesOf(tables, 5), (Distances{0, 0, 0, 0}));
    EXPECT_NE(tables.beaconDistKm[6], 0);
}

// ---- reverse bearing and write rules, through a stand-in entry -------------

struct StubAnswer {
    int16_t result = 0;
    double distanceKm = 0;
    double bearingDeg = 0;
};
StubAnswer stubAnswer;

int16_t BEACONS_KEYLOOM_CALL stubLoc2Bearing(const char*, const char*, double* distanceKm,
                                             double* bearingDeg) {
    if (stubAnswer.result == 0) {
        *distanceKm = stubAnswer.distanceKm;
        *bearingDeg = stubAnswer.bearingDeg;
    }
    return stubAnswer.result;
}

class StubLoader : public LibraryLoader {
public:
    Loc2BearingFn loc2Bearing() override { return &stubLoc2Bearing; }
};

TEST(ReverseBearingTest, TurnsByHalfACircleAndRoundsAfterwards) {
    struct Row {
        const char* name;
        double bearing;
        int16_t sp, lp;
    };
    const Row rows[] = {
        {"north", 0.0, 0, 180},
        {"just below south", 179.9, 180, 360}, // 359.9 is stored as 360
        {"exactly south", 180.0, 180, 0},
        {"almost north again", 359.7, 360, 180},
    };
    StubLoader loader;
    for (const Row& row : rows) {
        stubAnswer = {0, 1000.0, row.bearing};
        BeaconTables tables = filledTables();
        ASSERT_TRUE(populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables));
        EXPECT_EQ(tables.beaconBearingSP[0], row.sp) << row.name;
        EXPECT_EQ(tables.beaconBearingLP[0], row.lp) << row.name;
    }
}

TEST(CalcDistBearingTest, WritesOnlyWhatTheOutcomeAllows) {
    struct Row {
        const char* name;
        const char* from;
        int16_t libraryResult;
        DistBearingResult outcome;
        double d, b, r; // outputs after the call, each starting at 7, 8 and 9
    };
    const Row rows[] = {
        {"accepted", "CM87xh", 0, DistBearingResult::Computed, 100.0, 200.0, 20.0},
        {"refused keeps the reverse bearing", "CM87xh", 1, DistBearingResult::Rejected, 0, 0, 9},
        {"short locator writes nothing", "CM87", 0, DistBearingResult::NotSixCharacters, 7, 8, 9},
    };
    StubLoader loader;
    for (const Row& row : rows) {
        stubAnswer = {row.libraryResult, 100.0, 200.0};
        double d = 7, b = 8, r = 9;
        EXPECT_EQ(calcDistBearing(loader, QString::fromLatin1(row.from), QStringLiteral("FN30as"),
                                  d, b, r),
                  row.outcome)
            << row.name;
        EXPECT_EQ(d, row.d) << row.name;
        EXPECT_EQ(b, row.b) << row.name;
        EXPECT_EQ(r, row.r) << row.name;
    }
}

// ---- binding --------------------------------------------------------------

TEST(KeyloomLoaderTest, FindsTheLibraryByFileNameAndBindsOrdinalSix) {
    KeyloomLoader loader; // "libkeyloom.so.1", found through the run path
    Loc2BearingFn entry = loader.loc2Bearing();
    ASSERT_NE(entry, nullptr);
    double km = 0, deg = 0;
    ASSERT_EQ(entry("CM87xh", "FN30as", &km, &deg), 0);
    EXPECT_NEAR(km, 4112.34, 0.005);
    EXPECT_NEAR(deg, 69.32, 0.005);
    EXPECT_EQ(loader.loc2Bearing(), entry);
}

TEST(KeyloomLoaderTest, MissingLibraryOrEntryLeavesTheTablesAsTheyWere) {
    QTemporaryDir emptyDir;
    ASSERT_TRUE(emptyDir.isValid());
    struct Row {
        const char* name;
        std::string file;
    };
    const Row rows[] = {
        {"no such file", emptyDir.filePath(QStringLiteral("libkeyloom.so")).toStdString()},
        {"a library without the numbered lookup", "libm.so.6"},
    };
    for (const Row& row : rows) {
        KeyloomLoader loader({row.file});
        EXPECT_EQ(loader.loc2Bearing(), nullptr) << row.name;
        BeaconTables tables = filledTables();
        tables.beaconDistKm[0] = 1234; // left from an earlier computation
        EXPECT_FALSE(populateDistBearingRevBearing(QStringLiteral("CM87xh"), loader, tables))
            << row.name;
        EXPECT_EQ(distancesOf(tables, 0), (Distances{1234, 0, 0, 0})) << row.name;
        for (int i = 1; i < kBeaconCount; ++i)
            EXPECT_EQ(distancesOf(tables, i), (Distances{0, 0, 0, 0})) << row.name;
    }
}

// An installed system may hold the run-time file without the development link,
// and the link may name another library: the run-time name is tried first, the
// link only when that fails. Each row fills a folder of its own with copies of
// the real library ("keyloom") or a file that is no library ("junk").
TEST(KeyloomLoaderTest, TriesTheRunTimeNameBeforeTheDevelopmentLink) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, const char*>> files;
        const char* boundFile; // file name the entry comes from; null: none
    };
    const std::string runTime = KeyloomLoader::defaultLibraryFiles().at(0);
    const std::string link = KeyloomLoader::defaultLibraryFiles().at(1);
    ASSERT_EQ(runTime, "libkeyloom.so.1");
    ASSERT_EQ(link, "libkeyloom.so");
    const Row rows[] = {
        {"run-time file only (installed without development files)",
         {{runTime, "keyloom"}},
         "libkeyloom.so.1"},
        {"both present", {{runTime, "keyloom"}, {link, "keyloom"}}, "libkeyloom.so.1"},
        {"development link only", {{link, "keyloom"}}, "libkeyloom.so"},
        {"damaged run-time file", {{runTime, "junk"}, {link, "keyloom"}}, "libkeyloom.so"},
        {"neither loads", {{runTime, "junk"}, {link, "junk"}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto& [file, content] : row.files) {
            const QString path = dir.filePath(QString::fromStdString(file));
            if (std::string(content) == "keyloom") {
                ASSERT_TRUE(QFile::copy(QStringLiteral(KEYLOOM_LIBRARY_PATH), path));
            } else {
                QFile junk(path);
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                junk.write("not a shared library\n");
            }
        }
        std::vector<std::string> inFolder;
        for (const std::string& file : KeyloomLoader::defaultLibraryFiles())
            inFolder.push_back(dir.filePath(QString::fromStdString(file)).toStdString());
        KeyloomLoader loader(inFolder);
        const Loc2BearingFn entry = loader.loc2Bearing();
        if (!row.boundFile) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(entry), &info), 0);
        EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName().toStdString(),
                  row.boundFile);
        double km = 0, deg = 0;
        EXPECT_EQ(entry("CM87xh", "FN30as", &km, &deg), 0);
        EXPECT_NEAR(km, 4112.34, 0.005);
    }
}

} // namespace
} // namespace beacons
