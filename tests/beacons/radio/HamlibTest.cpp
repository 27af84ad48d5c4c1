// Hamlib's model lists, error texts and settings, the rotator's azimuth rule, and the radio
// control tuning through Hamlib: the dummy radio linked directly, and rigctld with the
// dummy radio on a loopback port, read back with rigctl.

#include "HamlibDaemon.h"
#include "HamlibModels.h"
#include "HamlibRadio.h"
#include "HamlibRotator.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "RecordingSerialLink.h"
#include "SettingsStore.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <hamlib/rig.h>

namespace beacons {
namespace {

using test::HamlibDaemon;

constexpr int kAnswerDeadlineMs = 10000;

const HamlibModel* findModel(const QList<HamlibModel>& models, int number) {
    for (const HamlibModel& m : models) {
        if (m.number == number)
            return &m;
    }
    return nullptr;
}

TEST(HamlibModelList, HoldsTheDummiesAndTheNetworkModelsSortedByMaker) {
    const QList<HamlibModel>& rigs = hamlibRigModels();
    ASSERT_GT(rigs.size(), 100);
    ASSERT_NE(findModel(rigs, 2), nullptr);
    EXPECT_EQ(hamlibModelCaption(*findModel(rigs, 2)), "Hamlib NET rigctl (2)");
    EXPECT_EQ(hamlibRigName(1), "Hamlib Dummy");
    EXPECT_EQ(hamlibRigName(999999), "model 999999");
    for (int i = 1; i < rigs.size(); ++i)
        EXPECT_LE(QString::compare(rigs[i - 1].maker, rigs[i].maker, Qt::CaseInsensitive), 0)
            << rigs[i].maker.toStdString();
    EXPECT_EQ(hamlibRotatorName(2), "Hamlib NET rotctl");
}

struct FilterCase {
    const char* name;
    const char* filter;
    bool passes;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

const FilterCase kFilterCases[] = {
    {"emptyPassesAll", "", true},
    {"caseIgnored", "ic-7300", true},
    {"everyWordInAnyOrder", "7300 icom", true},
    {"aWordMissing", "icom 9700", false},
    {"modelNumber", "3073", true},
    {"blanksAround", "  IC-7300  ", true},
    {"otherMaker", "yaesu", false},
};

class HamlibFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(HamlibFilter, EveryWordOccursInTheCaption) {
    const HamlibModel icom{3073, "Icom", "IC-7300"};
    EXPECT_EQ(hamlibModelMatches(icom, QString::fromLatin1(GetParam().filter)), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Filters, HamlibFilter, testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HamlibErrorText, IsTheErrorsOwnTextWithoutTheTraceBeforeIt) {
    quietHamlib();
    // A failed open leaves Hamlib's trace of debug messages behind, which rigerror() puts
    // before the error's own text.
    RIG* rig = rig_init(2);
    ASSERT_NE(rig, nullptr);
    rig_set_conf(
        rig, rig_token_lookup(rig, "rig_pathname"),
        QByteArray("127.0.0.1:" + QByteArray::number(test::freeLoopbackPort())).constData());
    EXPECT_NE(rig_open(rig), RIG_OK);
    rig_cleanup(rig);
    EXPECT_EQ(hamlibErrorText(-RIG_EIO), "IO error");
    EXPECT_EQ(hamlibErrorText(-RIG_ETIMEOUT), "Communication timed out");
}

struct AzimuthCase {
    const char* name;
    double bearing;
    double minAz;
    double maxAz;
    std::optional<double> azimuth;
    friend void PrintTo(const AzimuthCase& c, std::ostream* os) { *os << c.name; }
};

const AzimuthCase kAzimuthCases[] = {
    {"inRange", 69, 0, 360, 69},
    {"northRoundedTo360", 360, 0, 360, 0},
    {"negativeBearing", -10, 0, 360, 350},
    {"westOnASouthStopRotator", 249, -180, 180, -111},
    {"overlapKeepsTheFirstTurn", 30, 0, 450, 30},
    {"dummyRange", 249, -180, 450, 249},
    {"outsideAHalfTurnRotator", 200, 0, 180, std::nullopt},
    {"notANumber", std::nan(""), 0, 360, std::nullopt},
};

class RotatorAzimuth : public testing::TestWithParam<AzimuthCase> {};

TEST_P(RotatorAzimuth, SameDirectionWithinTheRotatorsLimits) {
    const AzimuthCase& c = GetParam();
    const std::optional<double> azimuth = rotatorAzimuth(c.bearing, c.minAz, c.maxAz);
    ASSERT_EQ(azimuth.has_value(), c.azimuth.has_value());
    if (azimuth) {
        EXPECT_DOUBLE_EQ(*azimuth, *c.azimuth);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RotatorAzimuth, testing::ValuesIn(kAzimuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AngularDistance, ShorterWayRound) {
    EXPECT_DOUBLE_EQ(angularDistance(350, 10), 20);
    EXPECT_DOUBLE_EQ(angularDistance(10, 350), 20);
    EXPECT_DOUBLE_EQ(angularDistance(0, 180), 180);
    EXPECT_DOUBLE_EQ(angularDistance(-111, 249), 0);
    EXPECT_DOUBLE_EQ(angularDistance(719, 0), 1);
}

TEST(HamlibSettings, AbsentKeysReadAsDefaultsAndDefaultsAreNotWritten) {
    MemorySettingsStore store;
    const HamlibRigSettings rig = loadHamlibRigSettings(store);
    const RotatorSettings rotator = loadRotatorSettings(store);
    EXPECT_EQ(rig, HamlibRigSettings{});
    EXPECT_EQ(rotator.model, 0);
    EXPECT_EQ(rotator.target, RotatorTarget::MapClick);
    EXPECT_FALSE(rotator.longPath);
    storeHamlibRigSettings(store, rig);
    storeRotatorSettings(store, rotator);
    EXPECT_TRUE(store.keys("Properties").isEmpty())
        << store.keys("Properties").join(' ').toStdString();
}

TEST(HamlibSettings, StoredAsNumberTextAndReadBack) {
    MemorySettingsStore store;
    storeHamlibRigSettings(store, {2, "localhost:4532", 19200, true});
    storeRotatorSettings(store, {601, "/dev/ttyUSB1", 9600, RotatorTarget::Off, true});
    EXPECT_EQ(store.value("Properties", "HamlibModel"), " 2");
    EXPECT_EQ(store.value("Properties", "HamlibPort"), "localhost:4532");
    EXPECT_EQ(store.value("Properties", "HamlibSpeed"), " 19200");
    EXPECT_EQ(store.value("Properties", "HamlibSetMode"), " 1");
    EXPECT_EQ(store.value("Properties", "RotatorModel"), " 601");
    EXPECT_EQ(store.value("Properties", "RotatorTarget"), " 0");
    EXPECT_EQ(store.value("Properties", "RotatorLongPath"), " 1");
    EXPECT_EQ(loadHamlibRigSettings(store), (HamlibRigSettings{2, "localhost:4532", 19200, true}));
    EXPECT_EQ(loadRotatorSettings(store),
              (RotatorSettings{601, "/dev/ttyUSB1", 9600, RotatorTarget::Off, true}));

    // Back to the defaults: the keys that are present are written back.
    storeHamlibRigSettings(store, {});
    EXPECT_EQ(store.value("Properties", "HamlibModel"), " 0");
    EXPECT_EQ(store.value("Properties", "HamlibPort"), "");
    EXPECT_EQ(loadHamlibRigSettings(store), HamlibRigSettings{});
}

// The radio control set for Hamlib, as the main window sets it up.
class HamlibControl : public testing::Test {
protected:
    RadioControl& control(const HamlibRigSettings& settings) {
        store.setValue("Properties", "HamlibModel", QString::number(settings.model));
        store.setValue("Properties", "HamlibPort", settings.port);
        store.setValue("Properties", "HamlibSetMode", settings.setModeUsb ? " 1" : " 0");
        radio = std::make_unique<RadioControl>(store, std::make_unique<RecordingSerialLink>());
        radio->setCurrentRadio(kRadioHamlib);
        QObject::connect(radio.get(), &RadioControl::message,
                         [this](const QString& text, int) { messages.append(text); });
        return *radio;
    }

    // Tunes and waits for the read-back; the frequency the radio reads, -2 when no answer
    // came.
    qint64 tuneAndReadBack(int32_t hz) {
        QSignalSpy readBack(radio.get(), &RadioControl::frequencyReadBack);
        radio->tune(hz);
        if (!readBack.wait(kAnswerDeadlineMs))
            return -2;
        return readBack.last().at(1).toLongLong();
    }

    MemorySettingsStore store;
    std::unique_ptr<RadioControl> radio;
    QStringList messages;
};

TEST_F(HamlibControl, DummyRadioLinkedDirectlyIsTunedAndReadBack) {
    control({1, QString(), 0, true});
    EXPECT_EQ(tuneAndReadBack(14099200), 14099200);
    EXPECT_EQ(tuneAndReadBack(28199200), 28199200);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

struct ModeCase {
    const char* name;
    bool setModeUsb;
    const char* modeAfter; // the mode rigctl reads after the tuning
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

const ModeCase kModeCases[] = {
    {"frequencyOnly", false, "LSB"},
    {"alsoModeUsb", true, "USB"},
};

class HamlibRigctld : public HamlibControl, public testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        if (!HamlibDaemon::installed("rigctld") || !HamlibDaemon::installed("rigctl"))
            GTEST_SKIP() << "Hamlib's rigctld and rigctl are not installed";
        ASSERT_TRUE(daemon.start());
    }
    HamlibDaemon daemon{"rigctld"};
};

TEST_P(HamlibRigctld, NetRigctlTunesTheSharedRadioAndSetsUsbWhenAsked) {
    const ModeCase& c = GetParam();
    ASSERT_TRUE(daemon.run({"M", "LSB", "0"}));
    control({2, daemon.address(), 0, c.setModeUsb});
    EXPECT_EQ(tuneAndReadBack(18109200), 18109200);
    EXPECT_EQ(daemon.query({"f"}).trimmed(), "18109200");
    EXPECT_EQ(daemon.query({"m"}).section('\n', 0, 0), QString::fromLatin1(c.modeAfter));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, HamlibRigctld, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HamlibControl, BurstOfRequestsEndsOnTheNewest) {
    HamlibDaemon daemon("rigctld");
    if (!HamlibDaemon::installed("rigctld"))
        GTEST_SKIP() << "Hamlib's rigctld is not installed";
    ASSERT_TRUE(daemon.start());
    control({2, daemon.address(), 0, false});
    QSignalSpy tuned(&radio->hamlibRadio(), &HamlibRadio::tuned);
    for (int i = 0; i < 50; ++i)
        radio->tune(14000000 + i * 1000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !tuned.isEmpty() && tuned.last().at(0).toInt() == 14049000; },
                        kAnswerDeadlineMs));
    EXPECT_LT(tuned.size(), 50); // requests overtaken while waiting were dropped
    EXPECT_EQ(daemon.query({"f"}).trimmed(), "14049000");
}

TEST_F(HamlibControl, SaveStoresTheHamlibKeysAndClosesTheRadio) {
    control({1, QString(), 0, false});
    ASSERT_EQ(tuneAndReadBack(14099200), 14099200);
    radio->hamlib.port = "localhost:4532";
    radio->hamlib.model = 2;
    radio->save();
    EXPECT_FALSE(radio->restored());
    EXPECT_FALSE(radio->hamlibRadio().wanted());
    EXPECT_EQ(store.value("Properties", "HamlibModel"), " 2");
    EXPECT_EQ(store.value("Properties", "HamlibPort"), "localhost:4532");
}

// Pointing the rotator: the dummy linked directly; only what is asked is checked here
// (the dummy turns at about 6 degrees a second).
TEST(RotatorPointing, ShortOrLongPathOrNothing) {
    struct Row {
        const char* name;
        int model;
        RotatorTarget target;
        bool longPath;
        const char* message; // empty: no turn asked
    };
    const Row rows[] = {
        {"shortPath", 1, RotatorTarget::MapClick, false,
         "Rotator: turning to 69° (4U1UN, short path)"},
        {"longPath", 1, RotatorTarget::MapClick, true,
         "Rotator: turning to 249° (4U1UN, long path)"},
        {"targetOff", 1, RotatorTarget::Off, false, ""},
        {"noRotator", 0, RotatorTarget::MapClick, false, ""},
    };
    for (const Row& row : rows) {
        MemorySettingsStore store;
        RotatorControl rotator(store);
        rotator.setSettings({row.model, QString(), 0, row.target, row.longPath});
        QSignalSpy messages(&rotator, &RotatorControl::message);
        const bool asked = rotator.pointAtBeacon("4U1UN", 69, 249);
        EXPECT_EQ(asked, *row.message != '\0') << row.name;
        if (asked) {
            ASSERT_TRUE(messages.wait(kAnswerDeadlineMs)) << row.name;
            EXPECT_EQ(messages.first().at(0).toString(), QString::fromUtf8(row.message))
                << row.name;
        }
    }
}

} // namespace
} // namespace beacons
