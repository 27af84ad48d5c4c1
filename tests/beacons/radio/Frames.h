#pragma once
// Frames written as text in tests: hexadecimal bytes separated by blanks, "|" between
// the strings of separate writes, e.g. "FE FE 04 E0 05|00|92|09|14|00|00|FD".

#include "SerialLink.h"

#include <QStringList>

namespace beacons {

inline CommandWrites framesFromText(const char* text) {
    CommandWrites writes;
    const QString all = QString::fromLatin1(text);
    if (all.trimmed().isEmpty())
        return writes;
    for (const QString& part : all.split(QLatin1Char('|')))
        writes.append(QByteArray::fromHex(part.toLatin1()));
    return writes;
}

inline QByteArray bytesFromText(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// All writes as one text in the same notation, for readable failure messages.
inline std::string framesToText(const CommandWrites& writes) {
    QStringList parts;
    for (const QByteArray& bytes : writes)
        parts.append(QString::fromLatin1(bytes.toHex(' ').toUpper()));
    return parts.join(QLatin1Char('|')).toStdString();
}

} // namespace beacons
