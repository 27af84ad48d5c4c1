#include "SnapshotName.h"

#include <gtest/gtest.h>

using namespace beacons;

namespace {

struct NameCase {
    const char* name;
    const char* caption;
    int16_t band;
    QDateTime when;
    const char* expected;
    // Test names and failure messages show the row's name.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

const NameCase kNameCases[] = {
    {"picked_beacon", "4U1UN   8765 km  45/225", 0, at(2002, 3, 15, 12, 34, 56),
     "4U1UN -14MHz-020315-1234.bmp"},
    {"before_any_pick", "Waterfalls", 0, at(2002, 3, 15, 12, 34), "-14MHz-020315-1234.bmp"},
    {"empty_caption", "", 4, at(2002, 3, 15, 12, 34), "-28MHz-020315-1234.bmp"},
    {"only_first_blank_counts", "VE8AT 1 2", 2, at(2002, 3, 15, 12, 34),
     "VE8AT -21MHz-020315-1234.bmp"},
    {"leading_blank_is_the_prefix", " VK6RBP", 3, at(2002, 3, 15, 12, 34),
     " -24MHz-020315-1234.bmp"},
    {"afternoon_in_24_hours", "OH2B ", 1, at(2010, 11, 9, 23, 5), "OH2B -18MHz-101109-2305.bmp"},
    {"midnight_and_year_2000", "ZS6DN ", 0, at(2000, 1, 1, 0, 0), "ZS6DN -14MHz-000101-0000.bmp"},
    {"band_outside_table", "4X6TU ", 7, at(2002, 3, 15, 12, 34), "4X6TU --020315-1234.bmp"},
    {"path_separators_stay_in_folder", "../x\\y z", 0, at(2002, 3, 15, 12, 34),
     ".._x_y -14MHz-020315-1234.bmp"},
};

class SnapshotNameTable : public testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(SnapshotNameTable, BuildsName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(snapshotName(QString::fromUtf8(c.caption), c.band, c.when).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, SnapshotNameTable, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });
