#include "SerialLink.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QStringList>

namespace beacons {

void writeAll(SerialLink& link, const CommandWrites& writes) {
    for (const QByteArray& bytes : writes)
        link.Output(bytes);
}

namespace {

bool isWholeNumber(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    const QString speed = fields[0].trimmed();
    const QString parity = fields[1].trimmed().toUpper();
    const QString data = fields[2].trimmed();
    const QString stop = fields[3].trimmed();

    LineSettings settings;
    // At most nine digits keeps the speed inside qint32.
    if (!isWholeNumber(speed) || speed.size() > 9)
        return std::nullopt;
    settings.baudRate = speed.toInt();
    if (settings.baudRate <= 0)
        return std::nullopt;

    if (parity == QLatin1String("N"))
        settings.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        settings.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        settings.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        settings.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        settings.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    if (data == QLatin1String("5"))
        settings.dataBits = QSerialPort::Data5;
    else if (data == QLatin1String("6"))
        settings.dataBits = QSerialPort::Data6;
    else if (data == QLatin1String("7"))
        settings.dataBits = QSerialPort::Data7;
    else if (data == QLatin1String("8"))
        settings.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    if (stop == QLatin1String("1"))
        settings.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        settings.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        settings.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return settings;
}

QString portDeviceName(const SettingsStore& store, int16_t port) {
    if (port < 1)
        return QString();
    const QString mapped = store.value(settings::kPorts, settings::portKey(port)).trimmed();
    return mapped.isEmpty() ? defaultPortDevice(port) : mapped;
}

QString defaultPortDevice(int16_t port) {
    if (port < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyUSB%1").arg(port - 1);
#endif
}

} // namespace beacons
