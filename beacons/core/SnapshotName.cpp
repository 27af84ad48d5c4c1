#include "SnapshotName.h"

#include "BeaconTables.h"

namespace beacons {

QString snapshotName(const QString& caption, int16_t band, const QDateTime& when) {
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    QString prefix = blank < 0 ? QString() : caption.left(blank + 1);
    prefix.replace(QLatin1Char('/'), QLatin1Char('_'));
    prefix.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return prefix + QLatin1Char('-') + bandName(band) + QLatin1Char('-') +
           when.date().toString(QStringLiteral("yyMMdd")) + QLatin1Char('-') +
           when.time().toString(QStringLiteral("HHmm")) + QStringLiteral(".bmp");
}

} // namespace beacons
