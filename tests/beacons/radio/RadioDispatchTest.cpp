// What a tuning request sends for each radio index, and the band label's caption.

#include "RadioDispatch.h"
#include "Frames.h"
#include "KachinaKontrol.h"
#include "RecordingSerialLink.h"
#include "YaesuControl.h"

#include <gtest/gtest.h>

namespace beacons {
namespace {

struct DispatchCase {
    const char* name;
    int16_t radio;
    const char* address; // the Icom address text
    const char* writes;
    friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
};

const DispatchCase kDispatchCases[] = {
    {"yaesu", kRadioYaesu, "58", "00 00 00 00 00|01 40 99 20 01|00 00 00 00 80"},
    {"icomAddressReadAsHex", kRadioIcom, "58", "FE FE 58 E0 05|00|92|09|14|00|00|FD"},
    {"icomHexLetters", kRadioIcom, "5C", "FE FE 5C E0 05|00|92|09|14|00|00|FD"},
    {"icomEmptyAddress", kRadioIcom, "", "FE FE 00 E0 05|00|92|09|14|00|00|FD"},
    // A frame with a cut-down address would tune another radio on the bus.
    {"icomAddressAboveFFSendsNothing", kRadioIcom, "158", ""},
    {"tenTecIgnoresTypedAddress", kRadioTenTec, "58", "FE FE 04 E0 05|00|92|09|14|00|00|FD"},
    {"kenwoodSilent", kRadioKenwood, "58", ""},
    {"kachina", kRadioKachina, "58", "02 52 0B E1 40 B1 03|02 54 0B E1 40 B1 03"},
    {"hamlibTunesOtherwise", kRadioHamlib, "58", ""},
    {"indexAboveRange", 6, "58", ""},
    {"negativeIndex", -1, "58", ""},
};

class SendFrequency : public testing::TestWithParam<DispatchCase> {};

TEST_P(SendFrequency, OpenPortGetsTheMakesCommand) {
    const DispatchCase& c = GetParam();
    RecordingSerialLink link;
    link.setPortOpen(true);
    sendFrequency(link, c.radio, 14099200, QString::fromLatin1(c.address));
    EXPECT_EQ(framesToText(link.writes), framesToText(framesFromText(c.writes)));
}

TEST_P(SendFrequency, ClosedPortGetsNothing) {
    const DispatchCase& c = GetParam();
    RecordingSerialLink link;
    sendFrequency(link, c.radio, 14099200, QString::fromLatin1(c.address));
    EXPECT_TRUE(link.writes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Makes, SendFrequency, testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KachinaSenders, ClosedPortGetsNothing) {
    RecordingSerialLink link;
    setKachinaFrequency(link, 14099200);
    setKachinaBandwidth(link, 3500);
    setKachinaVolume(link, 50);
    setYaesuFrequency(link, 14099200);
    EXPECT_TRUE(link.writes.isEmpty());
}

struct CaptionCase {
    const char* name;
    int32_t hz;
    int32_t audioCentre;
    const char* caption;
    friend void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }
};

const CaptionCase kCaptionCases[] = {
    {"beacon14100", 14100000 - 800, 800, "14100"}, {"beacon18110", 18110000 - 800, 800, "18110"},
    {"beacon21150", 21150000 - 800, 800, "21150"}, {"beacon24930", 24930000 - 800, 800, "24930"},
    {"beacon28200", 28200000 - 800, 800, "28200"}, {"wwvLowestCentre", 10000000, 300, "10000"},
    {"wwvCentre999", 10000000, 999, "10000"},      {"wwvCentre1000", 10000000, 1000, "10001"},
    {"shortNumberWhole", 7000, 800, "7800"},
};

class BandLabelCaption : public testing::TestWithParam<CaptionCase> {};

TEST_P(BandLabelCaption, FirstFiveDigitsOfTheShownFrequency) {
    const CaptionCase& c = GetParam();
    EXPECT_EQ(bandLabelCaption(c.hz, c.audioCentre), QString::fromLatin1(c.caption));
}

INSTANTIATE_TEST_SUITE_P(Bands, BandLabelCaption, testing::ValuesIn(kCaptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace beacons
