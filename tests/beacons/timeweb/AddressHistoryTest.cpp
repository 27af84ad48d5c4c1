#include "AddressHistory.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

using namespace beacons;

namespace {

const QStringList kFixed = {"https://fixed.example/schedule", "https://fixed.example/",
                            "https://search.example/?q=beacons"};

// The three fixed entries followed by `visited` recorded addresses v1, v2, ...
AddressHistory historyWith(int visited) {
    AddressHistory h;
    for (const QString& f : kFixed)
        h.addEntry(f);
    for (int i = 1; i <= visited; ++i)
        h.record(QStringLiteral("https://visit.example/v%1").arg(i));
    return h;
}

QString visit(int i) {
    return QStringLiteral("https://visit.example/v%1").arg(i);
}

struct RecordCase {
    const char* name;
    int visitedBefore;   // addresses recorded after the fixed entries
    QString address;     // the address recorded
    int sizeAfter;       // entries after recording
    QString entry3After; // entry at position 3 afterwards
    QString lastAfter;   // last entry afterwards
    // Test names and failure messages show the row's name.
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

const RecordCase kRecordCases[] = {
    {"start_page_after_fixed_entries", 0, "file:///run/Welcome.htm", 4, "file:///run/Welcome.htm",
     "file:///run/Welcome.htm"},
    {"revisit_appends_nothing", 2, visit(1), 5, visit(1), visit(2)},
    {"other_letter_case_is_a_new_entry", 2, "HTTPS://VISIT.EXAMPLE/V1", 6, visit(1),
     "HTTPS://VISIT.EXAMPLE/V1"},
    {"fixed_entry_is_not_appended", 1, kFixed[0], 4, visit(1), visit(1)},
    {"twenty_five_grow_to_twenty_six", 22, "https://new.example/", 26, visit(1),
     "https://new.example/"},
    {"twenty_six_drop_oldest_then_append", 23, "https://new.example/", 26, visit(2),
     "https://new.example/"},
    {"twenty_six_drop_oldest_without_append", 23, visit(10), 25, visit(2), visit(23)},
    // The entry dropped to make room was the one being visited: it comes back at the end.
    {"dropped_entry_revisited_is_appended", 23, visit(1), 26, visit(2), visit(1)},
};

class AddressHistoryTable : public testing::TestWithParam<RecordCase> {};

} // namespace

TEST_P(AddressHistoryTable, RecordsNavigation) {
    const RecordCase& c = GetParam();
    AddressHistory h = historyWith(c.visitedBefore);
    h.record(c.address);
    const QStringList& e = h.entries();
    ASSERT_EQ(e.size(), c.sizeAfter);
    EXPECT_EQ(e.mid(0, 3), kFixed);
    EXPECT_EQ(e[3], c.entry3After);
    EXPECT_EQ(e.last(), c.lastAfter);
    EXPECT_EQ(h.current(), c.address);
    QStringList unique = e;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, AddressHistoryTable, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AddressHistory, FixedEntriesSurviveManyVisits) {
    AddressHistory h = historyWith(500);
    EXPECT_EQ(h.entries().size(), 26);
    EXPECT_EQ(h.entries().mid(0, 3), kFixed);
    EXPECT_EQ(h.entries().last(), visit(500));
    EXPECT_EQ(h.entries()[3], visit(478));
}

TEST(AddressHistory, FixedAddressesComeFromSettingsWithBuiltInDefaults) {
    MemorySettingsStore store;
    const auto defaults = fixedWebAddresses(store);
    EXPECT_EQ(defaults[0], "https://www.ncdxf.org/beacon/");
    for (const QString& a : defaults)
        EXPECT_TRUE(a.startsWith("https://")) << a.toStdString();

    store.setValue("properties", "websiteaddress", "https://www.arrl.org/");
    store.setValue("Properties", "WebSearchAddress", "   ");
    const auto stored = fixedWebAddresses(store);
    EXPECT_EQ(stored[0], defaults[0]);
    EXPECT_EQ(stored[1], "https://www.arrl.org/");
    EXPECT_EQ(stored[2], defaults[2]);
}
