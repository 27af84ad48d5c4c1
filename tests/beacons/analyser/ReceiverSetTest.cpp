// The receivers the program runs: the plan as kept in the settings, one
// receiver that follows the schedule or one fixed to each band, what each of
// those hears, a band whose input is missing, and the sound card choices.
#include "ReceiverSet.h"

#include "AudioSource.h"
#include "Clock.h"
#include "SettingsStore.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacons;
using namespace beacons::test;

namespace {

ReceiverPlan perBand(std::array<QString, kBandCount> inputs) {
    ReceiverPlan plan;
    plan.mode = ReceiverMode::PerBand;
    plan.bandInputs = std::move(inputs);
    return plan;
}

} // namespace

TEST(ReceiverPlan, IsKeptUnderItsKeysAndDefaultsToOneReceiverFollowingTheSchedule) {
    MemorySettingsStore store;
    const ReceiverPlan fresh = loadReceiverPlan(store);
    EXPECT_EQ(fresh.mode, ReceiverMode::FollowSchedule);
    for (int k = 0; k < kBandCount; ++k)
        EXPECT_FALSE(fresh.bandHasInput(k)) << k;

    const ReceiverPlan plan =
        perBand({"Left channel:USB Audio CODEC", "Right channel:USB Audio CODEC", "None", "SDR",
                 "WAV file:/data/28.wav"});
    storeReceiverPlan(store, plan);
    EXPECT_EQ(store.value("Properties", "ReceiverMode"), "bands");
    EXPECT_EQ(store.value("Properties", "BandInput14"), "Left channel:USB Audio CODEC");
    EXPECT_EQ(store.value("Properties", "BandInput18"), "Right channel:USB Audio CODEC");
    EXPECT_EQ(store.value("Properties", "BandInput21"), "None");
    EXPECT_EQ(store.value("Properties", "BandInput24"), "SDR");
    EXPECT_EQ(store.value("Properties", "BandInput28"), "WAV file:/data/28.wav");
    EXPECT_EQ(loadReceiverPlan(store), plan);
    EXPECT_FALSE(plan.bandHasInput(2));
    EXPECT_TRUE(plan.bandHasInput(3));
}

TEST(SoundCardChoice, NamesTheDeviceAndTheChannel) {
    struct Row {
        const char* name;
        const char* stored;
        const char* device;
        int channel;
    } rows[] = {
        {"whole_input", "USB Audio CODEC", "USB Audio CODEC", SoundCardSource::kMixedChannels},
        {"default_input", "", "", SoundCardSource::kMixedChannels},
        {"left", "Left channel:USB Audio CODEC", "USB Audio CODEC", SoundCardSource::kLeftChannel},
        {"right_any_case", "right CHANNEL: Line In", "Line In", SoundCardSource::kRightChannel},
        {"left_of_default", "Left channel:", "", SoundCardSource::kLeftChannel},
        {"colon_in_a_name", "Card: Mic", "Card: Mic", SoundCardSource::kMixedChannels},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SoundCardChoice choice = soundCardChoice(QString::fromLatin1(row.stored));
        EXPECT_EQ(choice.device, QString::fromLatin1(row.device));
        EXPECT_EQ(choice.channel, row.channel);
        if (std::string(row.name) != "right_any_case")
            EXPECT_EQ(soundCardChoiceText(choice.device, choice.channel),
                      QString::fromLatin1(row.stored));
    }
    SoundCardSource right(QStringLiteral("Line In"), SoundCardSource::kRightChannel);
    EXPECT_EQ(right.description(), "Sound card: Line In, right channel");
}

// Five simulated receivers fixed to their bands: each hears its own band's
// beacon at the analyser centre, and a new centre retunes all of them.
TEST(ReceiverSet, EachBandsReceiverHearsItsOwnBand) {
    SettableClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 2)));
    SteppedPacing pacing;
    ReceiverSet set(nullptr, clock, pacing.factory());
    std::array<QString, kBandCount> inputs;
    inputs.fill(QStringLiteral("Simulated receiver"));
    set.apply(perBand(inputs));
    ASSERT_TRUE(set.perBand());
    EXPECT_EQ(set.scheduleReceiver(), nullptr);
    ASSERT_EQ(set.receivers().size(), size_t(kBandCount));
    set.start();
    for (int k = 0; k < kBandCount; ++k) {
        Receiver* r = set.receiverOfBand(k);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(set.bandOf(r), k);
        EXPECT_TRUE(r->isCapturing());
        EXPECT_EQ(r->receiverFrequency(), bandDialFrequency(int16_t(k)) - 800);
        auto* sim = dynamic_cast<SimulatedReceiver*>(r->audioSource());
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(sim->tunedFrequency(), bandDialFrequency(int16_t(k)) - 800);
    }
    set.setAudioCentre(600);
    for (int k = 0; k < kBandCount; ++k) {
        Receiver* r = set.receiverOfBand(k);
        EXPECT_EQ(r->AnalyzerCenterFreq(), 600);
        EXPECT_EQ(dynamic_cast<SimulatedReceiver*>(r->audioSource())->tunedFrequency(),
                  bandDialFrequency(int16_t(k)) - 600);
    }
    runFor(clock, pacing, 1000);
    for (Receiver* r : set.receivers())
        EXPECT_GE(r->spectrumCount(), 5);
}

// A band whose input is missing: no simulated receiver stands in (its
// waterfalls would fill with made-up lines), the failure is told once, the
// other bands go on, and the input is taken when it can be had.
TEST(ReceiverSet, AMissingBandInputIsToldAndNothingStandsInForIt) {
    SettableClock clock;
    SteppedPacing pacing;
    ReceiverSet set(nullptr, clock, pacing.factory());
    QTemporaryDir dir;
    const QString late = dir.filePath("late.wav");
    set.apply(
        perBand({"Simulated receiver", "None", "WAV file:" + late, "No Such Input 41b7", "None"}));
    ASSERT_EQ(set.receivers().size(), 3u);
    EXPECT_EQ(set.receiverOfBand(1), nullptr);
    Receiver* missing = set.receiverOfBand(2);
    ASSERT_NE(missing, nullptr);
    QStringList failures;
    QObject::connect(missing, &Receiver::failed, [&](const QString& t) { failures << t; });
    set.start();
    EXPECT_FALSE(missing->isCapturing());
    EXPECT_FALSE(missing->isSimulated());
    EXPECT_FALSE(missing->isStandingIn());
    EXPECT_TRUE(missing->state().failure.startsWith("WAV file " + late + ": cannot be opened"))
        << missing->state().failure.toStdString();
    EXPECT_EQ(receiverCaption(missing->state()).look, CaptionLook::Warning);
    EXPECT_EQ(failures.size(), 1);
    // A sound card that is not there: the same, never the simulated receiver
    // in its place, even on a machine without audio inputs.
    const Receiver* card = set.receiverOfBand(3);
    EXPECT_FALSE(card->isCapturing());
    EXPECT_FALSE(card->isSimulated());
    EXPECT_EQ(card->state().failure, "Audio input \"No Such Input 41b7\" is missing");

    runFor(clock, pacing, 1000);
    EXPECT_EQ(missing->spectrumCount(), 0);
    EXPECT_GE(set.receiverOfBand(0)->spectrumCount(), 5);
    missing->recheckAudioInputs();
    EXPECT_EQ(failures.size(), 1); // still missing: not told again

    // It appears: the next look at the inputs takes it.
    ASSERT_TRUE(writeFile(late, wav16(noise(8000, 0.1, 4), 8000, 1)));
    missing->recheckAudioInputs();
    EXPECT_TRUE(missing->isCapturing());
    EXPECT_TRUE(missing->state().failure.isEmpty());
    runFor(clock, pacing, 1000);
    EXPECT_GE(missing->spectrumCount(), 5);
}

TEST(ReceiverSet, SwitchingBackToOneReceiverKeepsItsOwnInput) {
    MemorySettingsStore store;
    store.setValue("Properties", "AudioInput", "Simulated receiver");
    SettableClock clock;
    SteppedPacing pacing;
    ReceiverSet set(&store, clock, pacing.factory());
    set.apply(loadReceiverPlan(store), false);
    ASSERT_NE(set.scheduleReceiver(), nullptr);
    EXPECT_EQ(set.receiverOfBand(3), set.scheduleReceiver());
    EXPECT_EQ(set.bandOf(set.scheduleReceiver()), -1);
    int changes = 0;
    QObject::connect(&set, &ReceiverSet::receiversChanged, [&] { ++changes; });
    set.start();

    std::array<QString, kBandCount> inputs;
    inputs.fill(QStringLiteral("Simulated receiver"));
    set.apply(perBand(inputs));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.value("Properties", "ReceiverMode"), "bands");
    for (Receiver* r : set.receivers())
        EXPECT_TRUE(r->isCapturing()) << "made while the set runs: started";

    ReceiverPlan back = loadReceiverPlan(store);
    back.mode = ReceiverMode::FollowSchedule;
    set.apply(back);
    EXPECT_EQ(changes, 2);
    ASSERT_NE(set.scheduleReceiver(), nullptr);
    EXPECT_EQ(set.scheduleReceiver()->audioInputChoice(), "Simulated receiver");
    EXPECT_EQ(store.value("Properties", "BandInput21"), "Simulated receiver"); // kept for later
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
