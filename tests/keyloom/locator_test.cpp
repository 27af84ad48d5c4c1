// LOC2BEARING arithmetic: bit-exact agreement with a literal re-computation,
// the published example paths, the locator check and its result codes, and
// the degenerate paths (same place, near the poles, antipodes).
#include "Locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using keyloom::locatorBearing;

// The formulas written out once more, step by step, in degrees first; the
// constants are spelled as the quotients they stand for. Valid locators only.
struct LiteralPath {
    double distanceKm;
    double bearingDeg;
    double rawCosA;
};

LiteralPath literalLoc2Bearing(const std::string& fromLocator, const std::string& toLocator) {
    auto lower = [](std::string s) {
        for (char& ch : s) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch + ('a' - 'A'));
            }
        }
        return s;
    };
    const std::string f = lower(fromLocator);
    const std::string t = lower(toLocator);
    const double toRad = M_PI / 180;
    const double lat1Deg =
        ((f[1] - 'a') * 10 - 90) + (f[3] - '0') + ((f[5] - 'a') / 24.0 + 1.0 / 48);
    const double lon1Deg =
        ((f[0] - 'a') * 20 - 180) + 2 * (f[2] - '0') + ((f[4] - 'a') / 12.0 + 1.0 / 24);
    const double lat2Deg =
        ((t[1] - 'a') * 10 - 90) + (t[3] - '0') + ((t[5] - 'a') / 24.0 + 1.0 / 48);
    const double lon2Deg =
        ((t[0] - 'a') * 20 - 180) + 2 * (t[2] - '0') + ((t[4] - 'a') / 12.0 + 1.0 / 24);
    const double phi1 = lat1Deg * toRad;
    const double lambda1 = lon1Deg * toRad;
    const double phi2 = lat2Deg * toRad;
    const double lambda2 = lon2Deg * toRad;

    const double k = (0.56 * std::sin(phi2 + phi1 - M_PI / 2) + 111.1451) * (180 / M_PI);
    const double cosA = std::cos(lambda2 - lambda1) * (std::cos(phi1) * std::cos(phi2)) +
                        std::sin(phi1) * std::sin(phi2);
    LiteralPath path{std::acos(cosA) * k, 0.0, cosA};
    if (!(path.distanceKm >= 0.1)) {
        return path;
    }
    const double y = std::sin(lambda2 - lambda1) * std::cos(phi1) * std::cos(phi2);
    const double x = std::sin(phi2) - std::sin(phi1) * cosA;
    double theta = std::atan(y / x);
    if (x < 0) {
        theta -= M_PI;
    }
    if (theta < 0) {
        theta += 2 * M_PI;
    }
    path.bearingDeg = theta * (180 / M_PI);
    return path;
}

std::string locatorAt(int lonIndex, int latIndex) {
    // lonIndex 0..4319 in steps of 5' of longitude, latIndex 0..4319 in steps
    // of 2.5' of latitude, both from the south-west corner of the grid.
    std::string s(6, ' ');
    s[0] = static_cast<char>('A' + lonIndex / 240);
    s[1] = static_cast<char>('A' + latIndex / 240);
    s[2] = static_cast<char>('0' + lonIndex / 24 % 10);
    s[3] = static_cast<char>('0' + latIndex / 24 % 10);
    s[4] = static_cast<char>('a' + lonIndex % 24);
    s[5] = static_cast<char>('a' + latIndex % 24);
    return s;
}

std::int16_t loc2Bearing(const std::string& from, const std::string& to, double& km, double& deg) {
    return locatorBearing(from.c_str(), to.c_str(), &km, &deg);
}

TEST(LocatorConstants, QuotientsRoundToTheFixedDecimals) {
    // The literal re-computation is only a fair reference if its spelled-out
    // quotients are the very doubles the library holds.
    EXPECT_EQ(1.0 / 48, 0.020833333333333332);
    EXPECT_EQ(1.0 / 24, 0.041666666666666664);
    EXPECT_EQ(M_PI / 180, 0.017453292519943295);
    EXPECT_EQ(180 / M_PI, 57.29577951308232);
    EXPECT_EQ(M_PI / 2, 1.5707963267948966);
}

struct WorkedPath {
    const char* name;
    const char* from;
    const char* to;
    double distanceKm;
    double bearingDeg;
};

const WorkedPath workedPaths[] = {
    {"cm87xh_to_4u1un", "CM87xh", "FN30as", 4112.34, 69.32},
    {"4u1un_back_is_not_plus_180", "FN30as", "CM87xh", 4112.34, 280.72},
    {"cm87xh_to_zl6b_both_negative", "CM87xh", "QE88tw", 11866.61, 231.13},
    {"cm87xh_to_lu4aa_x_negative", "CM87xh", "GF05ti", 10297.29, 132.40},
};

TEST(Loc2Bearing, WorkedExamplesMatchPublishedValuesAndLiteralArithmetic) {
    for (const WorkedPath& p : workedPaths) {
        SCOPED_TRACE(p.name);
        double km = -1;
        double deg = -1;
        ASSERT_EQ(loc2Bearing(p.from, p.to, km, deg), 0);
        EXPECT_NEAR(km, p.distanceKm, 0.005);
        EXPECT_NEAR(deg, p.bearingDeg, 0.005);
        const LiteralPath literal = literalLoc2Bearing(p.from, p.to);
        EXPECT_EQ(km, literal.distanceKm);
        EXPECT_EQ(deg, literal.bearingDeg);
    }
}

TEST(Loc2Bearing, AgreesBitForBitWithLiteralArithmeticOverTheWholeGrid) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> index(0, 4319);
    for (int i = 0; i < 50000; ++i) {
        const std::string from = locatorAt(index(random), index(random));
        const std::string to = locatorAt(index(random), index(random));
        double km = -1;
        double deg = -1;
        ASSERT_EQ(loc2Bearing(from, to, km, deg), 0) << from << " " << to;
        const LiteralPath literal = literalLoc2Bearing(from, to);
        ASSERT_EQ(km, literal.distanceKm) << from << " " << to;
        ASSERT_EQ(deg, literal.bearingDeg) << from << " " << to;
        ASSERT_GE(deg, 0.0);
        ASSERT_LE(deg, 360.0);
    }
}

struct LocatorPair {
    const char* name;
    const char* from;
    const char* to;
    std::int16_t result;
};

const LocatorPair invalidPairs[] = {
    {"s_in_position_1_of_from", "SM87xh", "FN30as", 1},
    {"letter_o_in_position_4_of_to", "CM87xh", "FN3Oas", 2},
    {"z_and_y_in_position_6_of_both", "CM87xz", "FN30ay", 3},
    {"both_checked_when_from_fails_first", "", "FN30aZ", 3},
    {"digit_in_field", "C887xh", "FN30as", 1},
    {"letter_in_square", "CM8Xxh", "FN30as", 1},
    {"y_in_longitude_subsquare", "CM87yh", "FN30as", 1},
    {"colon_after_9", "CM:7xh", "FN30as", 1},
    {"slash_before_0", "CM/7xh", "FN30as", 1},
    {"at_sign_before_upper_a", "CM87xh", "@N30as", 2},
    {"bracket_after_upper_z", "CM87xh", "FN30a[", 2},
    {"latin1_upper_a_acute_not_lowered", "\xC1M87xh", "FN30as", 1},
    {"blank_inside", "CM87 h", "FN30as", 1},
    {"five_characters", "CM87x", "FN30as", 1},
    {"empty_to", "CM87xh", "", 2},
    {"null_to", "CM87xh", nullptr, 2},
};

TEST(Loc2Bearing, InvalidLocatorsGiveTheirCodeAndLeaveOutputsUntouched) {
    for (const LocatorPair& p : invalidPairs) {
        SCOPED_TRACE(p.name);
        double km = -123.25;
        double deg = 456.5;
        EXPECT_EQ(locatorBearing(p.from, p.to, &km, &deg), p.result);
        EXPECT_EQ(km, -123.25);
        EXPECT_EQ(deg, 456.5);
    }
}

const LocatorPair sameResultPairs[] = {
    {"lower_field_upper_subsquare", "cm87XH", "fn30AS", 0},
    {"all_upper", "CM87XH", "FN30AS", 0},
    {"all_lower", "cm87xh", "fn30as", 0},
    {"seventh_and_later_ignored", "CM87xhZZ!!", "FN30as99", 0},
    {"eighth_character_ignored", "CM87xh12", "FN30asxx", 0},
};

TEST(Loc2Bearing, CaseAndCharactersAfterTheSixthDoNotChangeTheResult) {
    double km0 = 0;
    double deg0 = 0;
    ASSERT_EQ(locatorBearing("CM87xh", "FN30as", &km0, &deg0), 0);
    for (const LocatorPair& p : sameResultPairs) {
        SCOPED_TRACE(p.name);
        double km = -1;
        double deg = -1;
        EXPECT_EQ(locatorBearing(p.from, p.to, &km, &deg), 0);
        EXPECT_EQ(km, km0);
        EXPECT_EQ(deg, deg0);
    }
}

// Places text so that its last byte is the last readable byte before an
// inaccessible page: any read past it faults.
class GuardedText {
public:
    explicit GuardedText(const std::string& text) {
        const long page = sysconf(_SC_PAGESIZE);
        void* p =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base_ = static_cast<char*>(p);
        size_ = 2 * page;
        mprotect(base_ + page, page, PROT_NONE);
        text_ = base_ + page - text.size();
        std::memcpy(text_, text.data(), text.size());
    }
    ~GuardedText() { munmap(base_, size_); }
    const char* text() const { return text_; }

private:
    char* base_;
    std::size_t size_;
    char* text_;
};

TEST(Loc2Bearing, NeverReadsPastATerminatorOrTheSixthCharacter) {
    const std::string shortTexts[] = {std::string(1, '\0'),     std::string("C\0", 2),
                                      std::string("CM\0", 3),   std::string("CM8\0", 4),
                                      std::string("CM87\0", 5), std::string("CM87x\0", 6)};
    for (const std::string& text : shortTexts) {
        SCOPED_TRACE(text.size());
        GuardedText guarded(text);
        double km = 7;
        double deg = 8;
        EXPECT_EQ(locatorBearing(guarded.text(), "FN30as", &km, &deg), 1);
        EXPECT_EQ(locatorBearing("FN30as", guarded.text(), &km, &deg), 2);
        EXPECT_EQ(km, 7);
    }
    // Six characters and no terminator at all: the seventh byte is never read.
    GuardedText unterminated("CM87xh");
    double km = 0;
    double deg = 0;
    EXPECT_EQ(locatorBearing(unterminated.text(), "FN30as", &km, &deg), 0);
    EXPECT_NEAR(km, 4112.34, 0.005);
}

TEST(Loc2Bearing, DueNorthOverThePoleCanComeOutAs360LikeTheArithmetic) {
    // The longitude difference rounds to a hair below -pi, so y is a tiny
    // negative number and the angle lands on 2 pi: 360, not 0.
    double km = -1;
    double deg = -1;
    ASSERT_EQ(locatorBearing("AN00aa", "JN00aa", &km, &deg), 0);
    EXPECT_EQ(deg, 360.0);
    EXPECT_EQ(deg, literalLoc2Bearing("AN00aa", "JN00aa").bearingDeg);
}

TEST(Loc2Bearing, SamePlaceTwiceGivesZeroDistanceAndBearing) {
    for (const char* locator : {"CM87xh", "JJ00aa", "RR99xx", "AA00aa"}) {
        SCOPED_TRACE(locator);
        double km = -1;
        double deg = -1;
        ASSERT_EQ(locatorBearing(locator, locator, &km, &deg), 0);
        EXPECT_LT(km, 0.1);
        EXPECT_GE(km, 0.0);
        EXPECT_EQ(deg, 0.0);
    }
}

TEST(Loc2Bearing, CosineRoundedAboveOneGivesZeroDistanceNotNaN) {
    // At this latitude cos^2 + sin^2 rounds above 1, where acos has no value.
    ASSERT_GT(literalLoc2Bearing("AA00al", "AA00al").rawCosA, 1.0);
    double km = -1;
    double deg = -1;
    ASSERT_EQ(locatorBearing("AA00al", "AA00al", &km, &deg), 0);
    EXPECT_EQ(km, 0.0);
    EXPECT_EQ(deg, 0.0);
}

TEST(Loc2Bearing, NeighboursNextToThePoleGiveTheirSmallDistanceAndBearingZero) {
    // Subsquares in the last row below the pole are only about 3 m wide.
    double km = -1;
    double deg = -1;
    ASSERT_EQ(locatorBearing("AR09ax", "AR09bx", &km, &deg), 0);
    EXPECT_GT(km, 0.0);
    EXPECT_LT(km, 0.1);
    EXPECT_EQ(deg, 0.0);
}

TEST(Loc2Bearing, AntipodalPlacesGiveHalfTheCircumferenceAndBearingZero) {
    // Every 37th latitude row and 41st longitude column with its antipode.
    for (int lat = 0; lat < 4320; lat += 37) {
        for (int lon = 0; lon < 4320; lon += 41) {
            const std::string from = locatorAt(lon, lat);
            const std::string to = locatorAt((lon + 2160) % 4320, 4319 - lat);
            double km = -1;
            double deg = -1;
            ASSERT_EQ(loc2Bearing(from, to, km, deg), 0);
            ASSERT_TRUE(std::isfinite(km)) << from << " " << to;
            ASSERT_NEAR(km, 20000, 150) << from << " " << to;
            ASSERT_EQ(deg, 0.0) << from << " " << to;
        }
    }
}

TEST(Loc2Bearing, NearlyAntipodalPlacesKeepTheirBearing) {
    // One subsquare (about 3 m) off the antipode, next to the poles: a real
    // path with a real direction, which the antipode rule must not swallow.
    const std::string from = locatorAt(100, 4319);
    const std::string to = locatorAt(100 + 2160 + 1, 0);
    double km = -1;
    double deg = -1;
    ASSERT_EQ(loc2Bearing(from, to, km, deg), 0);
    const LiteralPath literal = literalLoc2Bearing(from, to);
    EXPECT_GT(literal.rawCosA, -1.0);
    EXPECT_EQ(km, literal.distanceKm);
    EXPECT_EQ(deg, literal.bearingDeg);
    EXPECT_NE(deg, 0.0);
}

} // namespace
