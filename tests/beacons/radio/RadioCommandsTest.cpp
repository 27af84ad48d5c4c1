// The command builders of each make against frames worked out by hand, byte by byte and
// write by write.

#include "CivFrame.h"
#include "Frames.h"
#include "KachinaKontrol.h"
#include "YaesuControl.h"

#include <gtest/gtest.h>

namespace beacons {
namespace {

struct FrequencyCase {
    const char* name;
    int32_t hz;
    const char* writes;
    friend void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }
};

// Dial frequencies of the beacons with an 800 Hz audio centre, and the 10 MHz time signal.
const FrequencyCase kYaesuCases[] = {
    {"beacon14100", 14099200, "00 00 00 00 00|01 40 99 20 01|00 00 00 00 80"},
    {"wwv10000", 10000000, "00 00 00 00 00|01 00 00 00 01|00 00 00 00 80"},
    {"beacon18110", 18109200, "00 00 00 00 00|01 81 09 20 01|00 00 00 00 80"},
    {"beacon21150", 21149200, "00 00 00 00 00|02 11 49 20 01|00 00 00 00 80"},
    {"onesDigitDroppedNotRounded", 21149209, "00 00 00 00 00|02 11 49 20 01|00 00 00 00 80"},
    {"beacon28200", 28199200, "00 00 00 00 00|02 81 99 20 01|00 00 00 00 80"},
    {"zero", 0, "00 00 00 00 00|00 00 00 00 01|00 00 00 00 80"},
    {"highestEightDigits", 999999999, "00 00 00 00 00|99 99 99 99 01|00 00 00 00 80"},
    // Nine digits of 10 Hz or a negative frequency have no packed-BCD form: nothing is sent.
    {"tooHighForEightDigits", 1000000000, ""},
    {"negative", -1, ""},
};

class YaesuFrequency : public testing::TestWithParam<FrequencyCase> {};

TEST_P(YaesuFrequency, ThreeFiveByteCommands) {
    const FrequencyCase& c = GetParam();
    EXPECT_EQ(framesToText(yaesuFrequencyCommands(c.hz)), framesToText(framesFromText(c.writes)));
}

INSTANTIATE_TEST_SUITE_P(Frames, YaesuFrequency, testing::ValuesIn(kYaesuCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CivCase {
    const char* name;
    uint8_t address;
    int32_t hz;
    const char* writes; // header, six data bytes one by one, end byte: eight writes
    friend void PrintTo(const CivCase& c, std::ostream* os) { *os << c.name; }
};

const CivCase kCivCases[] = {
    {"icom58Beacon14100", 0x58, 14099200, "FE FE 58 E0 05|00|92|09|14|00|00|FD"},
    {"icom58Wwv10000", 0x58, 10000000, "FE FE 58 E0 05|00|00|00|10|00|00|FD"},
    {"tenTecBeacon14100", kTenTecCivAddress, 14099200, "FE FE 04 E0 05|00|92|09|14|00|00|FD"},
    {"tenTecWwv10000", kTenTecCivAddress, 10000000, "FE FE 04 E0 05|00|00|00|10|00|00|FD"},
    {"beacon18110", 0x5C, 18109200, "FE FE 5C E0 05|00|92|10|18|00|00|FD"},
    {"beacon28200", 0x00, 28199200, "FE FE 00 E0 05|00|92|19|28|00|00|FD"},
    // The fifth and sixth data bytes carry the digits above 100 MHz.
    {"largestFrequency", 0x58, 2147483647, "FE FE 58 E0 05|47|36|48|47|21|00|FD"},
};

class CivFrequencyFrame : public testing::TestWithParam<CivCase> {};

TEST_P(CivFrequencyFrame, TwelveBytesInEightWrites) {
    const CivCase& c = GetParam();
    const CommandWrites writes = civFrequencyFrame(c.address, c.hz);
    EXPECT_EQ(framesToText(writes), framesToText(framesFromText(c.writes)));
    EXPECT_EQ(writes.size(), 8);
}

INSTANTIATE_TEST_SUITE_P(Frames, CivFrequencyFrame, testing::ValuesIn(kCivCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CivFrequencyFrameRefusal, NegativeFrequencySendsNothing) {
    EXPECT_TRUE(civFrequencyFrame(0x58, -800).isEmpty());
}

TEST(CivModeFrame, UpperSidebandToTheGivenAddress) {
    EXPECT_EQ(civModeFrame(kTenTecCivAddress), bytesFromText("FE FE 04 E0 06 01 FD"));
    EXPECT_EQ(civModeFrame(0x58), bytesFromText("FE FE 58 E0 06 01 FD"));
}

struct AddressCase {
    const char* name;
    const char* text;
    std::optional<uint8_t> address;
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

const AddressCase kAddressCases[] = {
    {"decimalLookingIsHex", "58", 0x58},
    {"hexLetters", "5C", 0x5C},
    {"lowerCase", "5c", 0x5C},
    {"blanksIgnored", " 5C ", 0x5C},
    {"leadingZeros", "0058", 0x58},
    {"highest", "FF", 0xFF},
    {"stopsAtOtherCharacter", "5Cq", 0x5C},
    {"empty", "", 0x00},
    {"notHex", "ZZ", 0x00},
    {"aboveFF", "100", std::nullopt},
    {"farAboveFF", "FFFFFFFFFFFF", std::nullopt},
};

class CivAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(CivAddress, ReadAsHexadecimal) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(civAddressFromText(QString::fromLatin1(c.text)), c.address);
}

INSTANTIATE_TEST_SUITE_P(Texts, CivAddress, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KachinaFrequencyCase {
    const char* name;
    int32_t hz;
    uint32_t word;
    const char* writes;
    friend void PrintTo(const KachinaFrequencyCase& c, std::ostream* os) { *os << c.name; }
};

const KachinaFrequencyCase kKachinaFrequencyCases[] = {
    // The exact product is 199311536.507..., which rounds up.
    {"beacon14100", 14099200, 199311537, "02 52 0B E1 40 B1 03|02 54 0B E1 40 B1 03"},
    {"wwv10000", 10000000, 190141781, "02 52 0B 55 55 55 03|02 54 0B 55 55 55 03"},
    {"beacon28200", 28199200, 230852703, "02 52 0D C2 88 5F 03|02 54 0D C2 88 5F 03"},
};

class KachinaFrequency : public testing::TestWithParam<KachinaFrequencyCase> {};

TEST_P(KachinaFrequency, SameTuningWordInRThenT) {
    const KachinaFrequencyCase& c = GetParam();
    EXPECT_EQ(kachinaTuningWord(c.hz), c.word);
    EXPECT_EQ(framesToText(kachinaFrequencyMessages(c.hz)), framesToText(framesFromText(c.writes)));
}

INSTANTIATE_TEST_SUITE_P(Frames, KachinaFrequency, testing::ValuesIn(kKachinaFrequencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KachinaFrequencyRefusal, WordThatDoesNotFitSendsNothing) {
    EXPECT_EQ(kachinaTuningWord(-75000000), 0u);
    EXPECT_FALSE(kachinaTuningWord(-75000001).has_value());
    EXPECT_FALSE(kachinaTuningWord(900000000).has_value());
    EXPECT_TRUE(kachinaFrequencyMessages(900000000).isEmpty());
}

struct BandwidthCase {
    int16_t hz;
    uint8_t code;
};

TEST(KachinaBandwidth, CodesAtTheEdgesOfEachRange) {
    const BandwidthCase cases[] = {
        {32767, 0x01}, {3500, 0x01}, {3499, 0x02}, {2700, 0x02}, {2699, 0x03}, {2401, 0x03},
        {2400, 0x04},  {2100, 0x04}, {2099, 0x06}, {1000, 0x06}, {999, 0x07},  {500, 0x07},
        {499, 0x08},   {200, 0x08},  {199, 0x09},  {100, 0x09},  {99, 0x0A},   {50, 0x0A},
        {49, 0x0B},    {25, 0x0B},   {24, 0x00},   {0, 0x00},    {-1, 0x00},
    };
    for (const BandwidthCase& c : cases)
        EXPECT_EQ(kachinaBandwidthCode(c.hz), c.code) << "bandwidth " << c.hz;
    EXPECT_EQ(kachinaBandwidthMessage(3500), bytesFromText("02 42 01 03"));
    EXPECT_EQ(kachinaBandwidthMessage(500), bytesFromText("02 42 07 03"));
}

TEST(KachinaVolume, GainAsOneByteKeptInsideZeroTo99) {
    EXPECT_EQ(kachinaVolumeMessage(0), bytesFromText("02 56 00 03"));
    EXPECT_EQ(kachinaVolumeMessage(50), bytesFromText("02 56 32 03"));
    EXPECT_EQ(kachinaVolumeMessage(99), bytesFromText("02 56 63 03"));
    // Out of range values must not wrap into another byte (256 would be sent as 00).
    EXPECT_EQ(kachinaVolumeMessage(-1), bytesFromText("02 56 00 03"));
    EXPECT_EQ(kachinaVolumeMessage(256), bytesFromText("02 56 63 03"));
}

} // namespace
} // namespace beacons
