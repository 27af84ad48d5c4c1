#include "RadioDispatch.h"

#include "CivFrame.h"
#include "KachinaKontrol.h"
#include "NumberText.h"
#include "YaesuControl.h"

namespace beacons {

void sendFrequency(SerialLink& link, int16_t currentRadio, int32_t hz,
                   const QString& radioAddressText) {
    if (!link.PortOpen())
        return;
    switch (currentRadio) {
    case kRadioYaesu:
        setYaesuFrequency(link, hz);
        break;
    case kRadioIcom:
        if (const std::optional<uint8_t> address = civAddressFromText(radioAddressText))
            writeAll(link, civFrequencyFrame(*address, hz));
        break;
    case kRadioTenTec:
        writeAll(link, civFrequencyFrame(kTenTecCivAddress, hz));
        break;
    case kRadioKachina:
        setKachinaFrequency(link, hz);
        break;
    default:
        break;
    }
}

QString bandLabelCaption(int32_t hz, int32_t audioCentreHz) {
    const int64_t shown = static_cast<int64_t>(hz) + audioCentreHz;
    return numberText(shown).trimmed().left(5);
}

QString radioHelpPage(int16_t currentRadio) {
    switch (currentRadio) {
    case kRadioYaesu:
        return QStringLiteral("YaesuTabHelp.htm");
    case kRadioIcom:
        return QStringLiteral("IcomTabHelp.htm");
    case kRadioTenTec:
        return QStringLiteral("TenTecTabHelp.htm");
    case kRadioKachina:
        return QStringLiteral("KachinaTabHelp.htm");
    default:
        return QStringLiteral("Welcome.htm");
    }
}

} // namespace beacons
