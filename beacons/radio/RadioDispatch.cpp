#include "RadioDispatch.h"

#include "CivFrame.h"
#include "KachinaKontrol.h"
#include "NumberText.h"
#include "YaesuControl.h"

#include <QStringList>

namespace beacons {

namespace {

CommandWrites yaesuFrequency(int32_t hz, const QString&) {
    return yaesuFrequencyCommands(hz);
}

CommandWrites icomFrequency(int32_t hz, const QString& addressText) {
    const std::optional<uint8_t> address = civAddressFromText(addressText);
    return address ? civFrequencyFrame(*address, hz) : CommandWrites{};
}

CommandWrites icomAfterOpen(const QString& addressText) {
    // The mode frame reads the address as hexadecimal, as the frequency frame does, so
    // that both reach the same radio.
    const std::optional<uint8_t> address = civAddressFromText(addressText);
    return address ? CommandWrites{civModeFrame(*address)} : CommandWrites{};
}

CommandWrites tenTecFrequency(int32_t hz, const QString&) {
    return civFrequencyFrame(kTenTecCivAddress, hz);
}

CommandWrites tenTecAfterOpen(const QString&) {
    return {civModeFrame(kTenTecCivAddress)};
}

CommandWrites kachinaFrequency(int32_t hz, const QString&) {
    return kachinaFrequencyMessages(hz);
}

constexpr unsigned kSerialNeeds = kNeedsSerialPort | kNeedsSerialSpeed;

const std::array<RadioMake, kRadioMakeCount> kMakes{{
    {kRadioYaesu, "Yaesu", "YaesuTabHelp.htm", RadioLink::Serial, kSerialNeeds, nullptr,
     yaesuFrequency},
    {kRadioIcom, "Icom", "IcomTabHelp.htm", RadioLink::Serial, kSerialNeeds | kNeedsCivAddress,
     icomAfterOpen, icomFrequency},
    {kRadioTenTec, "Ten-Tec", "TenTecTabHelp.htm", RadioLink::Serial, kSerialNeeds, tenTecAfterOpen,
     tenTecFrequency},
    {kRadioKenwood, "Kenwood", nullptr, RadioLink::Serial, kSerialNeeds, nullptr, nullptr},
    // The speed list is hidden for the Kachina; the speed last chosen stays in force.
    {kRadioKachina, "Kachina", "KachinaTabHelp.htm", RadioLink::Serial,
     kNeedsSerialPort | kNeedsKachinaControls, nullptr, kachinaFrequency},
    {kRadioHamlib, "Hamlib", "HamlibTabHelp.htm", RadioLink::Hamlib, kNeedsHamlibRadio, nullptr,
     nullptr},
}};

} // namespace

const std::array<RadioMake, kRadioMakeCount>& radioMakes() {
    return kMakes;
}

const RadioMake* radioMake(int16_t currentRadio) {
    if (currentRadio < 0 || currentRadio >= kRadioMakeCount)
        return nullptr;
    return &kMakes[static_cast<size_t>(currentRadio)];
}

void sendFrequency(SerialLink& link, int16_t currentRadio, int32_t hz,
                   const QString& radioAddressText) {
    if (!link.PortOpen())
        return;
    const RadioMake* make = radioMake(currentRadio);
    if (make && make->link == RadioLink::Serial && make->frequency)
        writeAll(link, make->frequency(hz, radioAddressText));
}

void sendAfterOpen(SerialLink& link, int16_t currentRadio, const QString& radioAddressText) {
    if (!link.PortOpen())
        return;
    const RadioMake* make = radioMake(currentRadio);
    if (make && make->link == RadioLink::Serial && make->afterOpen)
        writeAll(link, make->afterOpen(radioAddressText));
}

QString bandLabelCaption(int32_t hz, int32_t audioCentreHz) {
    const int64_t shown = static_cast<int64_t>(hz) + audioCentreHz;
    return numberText(shown).trimmed().left(5);
}

QString hertzText(int64_t hz) {
    QString digits = QString::number(hz);
    for (int i = digits.size() - 3; i > 0 && digits[i - 1].isDigit(); i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits + QStringLiteral(" Hz");
}

QString radioHelpPage(int16_t currentRadio) {
    const RadioMake* make = radioMake(currentRadio);
    if (!make || !make->helpPage)
        return QStringLiteral("Welcome.htm");
    return QString::fromLatin1(make->helpPage);
}

const QStringList& serialSpeedEntries() {
    static const QStringList entries{QStringLiteral("57600"), QStringLiteral("38400"),
                                     QStringLiteral("19200"), QStringLiteral("9600"),
                                     QStringLiteral("4800"),  QStringLiteral("2400"),
                                     QStringLiteral("1200")};
    return entries;
}

QString lineSettingsForSpeed(const QString& speedEntry) {
    return speedEntry + QStringLiteral(",N,8,1");
}

QString portEntryText(int port) {
    return port == 0 ? QStringLiteral("OFF") : QStringLiteral("COM%1").arg(port);
}

} // namespace beacons
