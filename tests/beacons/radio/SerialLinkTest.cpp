// Line settings, port mapping, and the real serial link's refusals (no device needed).

#include "SerialLink.h"
#include "SerialPortLink.h"
#include "SettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacons {
namespace {

struct LineCase {
    const char* name;
    const char* text;
    std::optional<LineSettings> settings;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

LineSettings line(qint32 baud, QSerialPort::Parity parity, QSerialPort::DataBits data,
                  QSerialPort::StopBits stop) {
    return LineSettings{baud, parity, data, stop};
}

const LineCase kLineCases[] = {
    {"usual", "9600,N,8,1",
     line(9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop)},
    {"notInTheSpeedList", "115200,N,8,1",
     line(115200, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop)},
    {"blanksAndLowerCase", " 4800 , e , 7 , 2 ",
     line(4800, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::TwoStop)},
    {"oddOneAndAHalf", "1200,O,5,1.5",
     line(1200, QSerialPort::OddParity, QSerialPort::Data5, QSerialPort::OneAndHalfStop)},
    {"markParity", "2400,M,6,1",
     line(2400, QSerialPort::MarkParity, QSerialPort::Data6, QSerialPort::OneStop)},
    {"spaceParity", "2400,S,8,1",
     line(2400, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneStop)},
    {"empty", "", std::nullopt},
    {"speedOnly", "9600", std::nullopt},
    {"fiveFields", "9600,N,8,1,1", std::nullopt},
    {"speedNotANumber", "fast,N,8,1", std::nullopt},
    {"speedZero", "0,N,8,1", std::nullopt},
    {"speedNegative", "-9600,N,8,1", std::nullopt},
    {"speedTooLarge", "99999999999,N,8,1", std::nullopt},
    {"unknownParity", "9600,X,8,1", std::nullopt},
    {"nineDataBits", "9600,N,9,1", std::nullopt},
    {"threeStopBits", "9600,N,8,3", std::nullopt},
};

class ParseLineSettings : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLineSettings, FieldsOrRefusal) {
    const LineCase& c = GetParam();
    const std::optional<LineSettings> parsed = parseLineSettings(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.settings.has_value());
    if (!parsed)
        return;
    EXPECT_EQ(parsed->baudRate, c.settings->baudRate);
    EXPECT_EQ(parsed->parity, c.settings->parity);
    EXPECT_EQ(parsed->dataBits, c.settings->dataBits);
    EXPECT_EQ(parsed->stopBits, c.settings->stopBits);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseLineSettings, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortDeviceName, PortsSectionFirstThenDefault) {
    MemorySettingsStore store;
    store.setValue("Ports", "com3", "/dev/ttyACM0"); // keys match without regard to case
    store.setValue("Ports", "COM4", "   ");          // blank: not a device
    EXPECT_EQ(portDeviceName(store, 3), "/dev/ttyACM0");
    EXPECT_EQ(portDeviceName(store, 4), defaultPortDevice(4));
    EXPECT_EQ(portDeviceName(store, 1), defaultPortDevice(1));
    EXPECT_EQ(portDeviceName(store, 0), QString());
#ifndef Q_OS_WIN
    EXPECT_EQ(defaultPortDevice(1), "/dev/ttyUSB0");
    EXPECT_EQ(defaultPortDevice(10), "/dev/ttyUSB9");
#endif
}

// Each refusal must leave the port closed, explain itself, and drop later writes.
TEST(SerialPortLinkRefusal, OffEmptyOrBadSettingsAndMissingDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("no-such-device");
    MemorySettingsStore store;
    store.setValue("Ports", "COM3", missing);
    SerialPortLink link(store);

    link.setCommPort(0);
    link.setSettings("9600,N,8,1");
    EXPECT_FALSE(link.setPortOpen(true));
    EXPECT_TRUE(link.errorText().contains("OFF")) << link.errorText().toStdString();

    link.setCommPort(3);
    link.setSettings("");
    EXPECT_FALSE(link.setPortOpen(true));
    EXPECT_TRUE(link.errorText().contains("no baud rate")) << link.errorText().toStdString();

    link.setSettings("9600,Q,8,1");
    EXPECT_FALSE(link.setPortOpen(true));
    EXPECT_TRUE(link.errorText().contains("9600,Q,8,1")) << link.errorText().toStdString();

    link.setSettings("9600,N,8,1");
    EXPECT_FALSE(link.setPortOpen(true));
    EXPECT_TRUE(link.errorText().startsWith("COM3 (" + missing + "): "))
        << link.errorText().toStdString();

    EXPECT_FALSE(link.PortOpen());
    link.Output(QByteArray("\x02\x56\x32\x03", 4)); // dropped, harmless
    EXPECT_TRUE(link.setPortOpen(false));
}

} // namespace
} // namespace beacons
