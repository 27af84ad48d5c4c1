#include "AlertWatch.h"

#include "BeaconTables.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

namespace beacons {

namespace {

QString levelText(int level) {
    return QStringLiteral("%1 W").arg(dashWatts(level));
}

} // namespace

QString watchText(const AlertWatch& w) {
    const QString beacon = w.beacon >= 0 && w.beacon < kBeaconCount
                               ? QString::fromLatin1(kBeacons[size_t(w.beacon)].call)
                               : QStringLiteral("any beacon");
    const QString band = w.band >= 0 && w.band < kBandCount ? bandTabCaption(int16_t(w.band))
                                                            : QStringLiteral("any band");
    return QStringLiteral("%1 on %2 heard at %3").arg(beacon, band, levelText(w.level));
}

QString watchesSetting(const std::vector<AlertWatch>& watches) {
    QStringList parts;
    for (const AlertWatch& w : watches)
        parts << QStringLiteral("%1,%2,%3").arg(w.beacon).arg(w.band).arg(w.level);
    return parts.join(QLatin1Char(';'));
}

std::vector<AlertWatch> watchesFromSetting(const QString& text) {
    std::vector<AlertWatch> watches;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.trimmed().split(QLatin1Char(','));
        if (fields.size() != 3)
            continue;
        bool ok[3] = {};
        const AlertWatch w{fields[0].toInt(&ok[0]), fields[1].toInt(&ok[1]),
                           fields[2].toInt(&ok[2])};
        if (!ok[0] || !ok[1] || !ok[2] || w.beacon < -1 || w.beacon >= kBeaconCount ||
            w.band < -1 || w.band >= kBandCount || w.level < 0 || w.level >= kDashCount)
            continue;
        watches.push_back(w);
    }
    return watches;
}

QString alertSummary(const Alert& a) {
    return QStringLiteral("%1 heard on %2")
        .arg(QString::fromLatin1(kBeacons[size_t(a.report.beacon)].call),
             bandTabCaption(int16_t(a.report.band)));
}

QString alertBody(const Alert& a) {
    const double snr = a.report.snrDashDb[0];
    const QString snrText = std::isfinite(snr)
                                ? QStringLiteral("%1%2 dB")
                                      .arg(snr >= 0 ? QStringLiteral("+") : QString())
                                      .arg(snr, 0, 'f', 1)
                                : QStringLiteral("no estimate");
    return QStringLiteral("down to %1, 100 W dash %2, %3 UTC (watch: %4)")
        .arg(levelText(a.report.levelHeard()), snrText,
             QDateTime::fromSecsSinceEpoch(a.report.slotStartUtc, Qt::UTC)
                 .toString(QStringLiteral("HH:mm")),
             watchText(a.watch));
}

void AlertTracker::setWatches(const std::vector<AlertWatch>& watches) {
    watches_ = watches;
    states_.assign(watches_.size(), State{});
}

std::vector<Alert> AlertTracker::take(const SlotReport& r) {
    std::vector<Alert> alerts;
    if (!r.isReceived() && !includeSimulated_)
        return alerts;
    const int64_t cycle = r.slotStartUtc / kSecondsPerCycle;
    for (size_t i = 0; i < watches_.size(); ++i) {
        const AlertWatch& w = watches_[i];
        if ((w.beacon >= 0 && w.beacon != r.beacon) || (w.band >= 0 && w.band != r.band))
            continue;
        State& s = states_[i];
        if (cycle != s.cycle) {
            if (s.seen)
                s.quietCycles = s.met ? 0 : s.quietCycles + 1;
            s.cycle = cycle;
            s.seen = false;
            s.met = false;
        }
        s.seen = true;
        if (r.levelHeard() >= w.level) {
            if (!s.met && s.quietCycles >= kQuietCyclesBeforeAlert)
                alerts.push_back({w, r});
            s.met = true;
            s.quietCycles = 0;
        }
    }
    return alerts;
}

} // namespace beacons
