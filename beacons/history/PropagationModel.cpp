#include "PropagationModel.h"

#include "ReportUnits.h"
#include "UtcText.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace beacons {

namespace {

// Start of the cycle holding t (s since 1970 UTC); cycles start at minutes divisible by three.
int64_t cycleStart(int64_t t) {
    int64_t start = t - t % kSecondsPerCycle;
    if (t % kSecondsPerCycle < 0)
        start -= kSecondsPerCycle;
    return start;
}

// Whether a report shown in a cell should give way to `candidate`.
bool isBetter(const SlotReport& candidate, const TimelineCell& cell,
              const std::vector<SlotReport>& reports) {
    const bool heard = candidate.heard[0];
    if (cell.state == TimelineCell::NoReport)
        return true;
    if (heard != (cell.state == TimelineCell::Heard))
        return heard;
    if (!heard) // both not heard: the later one
        return candidate.slotStartUtc >= reports[size_t(cell.report)].slotStartUtc;
    const double snr = candidate.snrDashDb[0];
    return !std::isnan(snr) && (std::isnan(cell.snrDb) || snr > cell.snrDb);
}

} // namespace

TimeWindow timelineWindow(int64_t nowUtc, int64_t spanSeconds) {
    const int64_t to = cycleStart(nowUtc) + kSecondsPerCycle;
    return TimeWindow{to - spanSeconds, to};
}

std::vector<TimelineCell> layOutTimeline(const std::vector<SlotReport>& reports, TimeWindow window,
                                         int columns) {
    std::vector<TimelineCell> cells(size_t(std::max(columns, 0)));
    const int64_t span = window.toUtc - window.fromUtc;
    if (columns <= 0 || span <= 0)
        return cells;
    for (size_t i = 0; i < reports.size(); ++i) {
        const SlotReport& r = reports[i];
        const int64_t start = cycleStart(r.slotStartUtc);
        int64_t end = start + kReportHoldSeconds;
        if (i + 1 < reports.size())
            end = std::min(end, cycleStart(reports[i + 1].slotStartUtc));
        end = std::max(end, start + kSecondsPerCycle);
        if (end <= window.fromUtc || start >= window.toUtc)
            continue;
        // Columns [first, last] meet [start, end): column c covers
        // [from + c*span/columns, from + (c+1)*span/columns).
        const int64_t a = std::max(start, window.fromUtc) - window.fromUtc;
        const int64_t b = std::min(end, window.toUtc) - window.fromUtc;
        const int first = int(a * columns / span);
        const int last = int(std::min<int64_t>((b * columns + span - 1) / span, columns) - 1);
        for (int c = first; c <= last; ++c) {
            TimelineCell& cell = cells[size_t(c)];
            if (!isBetter(r, cell, reports))
                continue;
            cell.state = r.heard[0] ? TimelineCell::Heard : TimelineCell::NotHeard;
            cell.snrDb = r.heard[0] ? r.snrDashDb[0] : SlotReport::kNone;
            cell.report = int(i);
        }
    }
    return cells;
}

QString ageText(int64_t seconds) {
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 90 * 60)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 48 * 3600)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 d").arg(seconds / 86400);
}

QString describeReport(const SlotReport& r, int64_t nowUtc) {
    auto db = [](double value) {
        const auto tenths = tenthsOf(value);
        if (!tenths)
            return QString();
        const QByteArray text = formatTenths(*tenths);
        return QStringLiteral("%1%2 dB").arg(*tenths > 0 ? QStringLiteral("+") : QString(),
                                             QString::fromLatin1(text));
    };
    QString when = formatUtc(r.slotStartUtc);
    when.replace(QLatin1Char('T'), QLatin1Char(' '));
    when.replace(QLatin1Char('Z'), QStringLiteral(" UTC"));
    const int64_t age = nowUtc - r.slotStartUtc;
    const QString ago =
        age < 60 ? QStringLiteral("just now") : ageText(age) + QStringLiteral(" ago");
    const char* source = r.source == ReportSource::SoundCard  ? "sound card"
                         : r.source == ReportSource::WavFile  ? "recording"
                         : r.source == ReportSource::Playback ? "recording played as the input"
                                                              : "simulated receiver";
    const int level = r.levelHeard();
    const QString heard =
        level < 0
            ? QStringLiteral("not heard")
            : QStringLiteral("heard down to %1 W").arg(QString::number(dashWatts(level), 'g', 3));
    const QString call = r.beacon >= 0 && r.beacon < kBeaconCount
                             ? QString::fromLatin1(kBeacons[size_t(r.beacon)].call)
                             : QStringLiteral("?");
    QString text = QStringLiteral("%1 on %2, %3 (%4), %5: %6\n")
                       .arg(call, bandTabCaption(int16_t(r.band)), when, ago,
                            QString::fromLatin1(source), heard);

    QStringList parts;
    const QString callSnr = db(r.snrCallDb);
    parts << QStringLiteral("callsign %1").arg(callSnr.isEmpty() ? QStringLiteral("-") : callSnr);
    for (int d = 0; d < kDashCount; ++d) {
        const QString watts = QString::number(dashWatts(d), 'g', 3) + QStringLiteral(" W");
        const QString snr = db(r.snrDashDb[size_t(d)]);
        if (r.heard[size_t(d)])
            parts << QStringLiteral("%1 %2").arg(watts,
                                                 snr.isEmpty() ? QStringLiteral("heard") : snr);
        else if (!snr.isEmpty())
            parts << QStringLiteral("%1 not heard (%2)").arg(watts, snr);
        else
            parts << QStringLiteral("%1 not heard").arg(watts);
    }
    text += QStringLiteral("SNR in 2500 Hz: ") + parts.join(QStringLiteral(", "));
    QStringList found;
    if (const auto tenths = tenthsOf(r.frequencyHz))
        found << QStringLiteral("carrier %1 Hz").arg(QString::fromLatin1(formatTenths(*tenths)));
    if (const auto ms = wholeOf(r.offsetMs)) {
        if (*ms == 0)
            found << QStringLiteral("keying on time");
        else
            found << QStringLiteral("keying %1 ms %2")
                         .arg(std::abs(*ms))
                         .arg(*ms > 0 ? QStringLiteral("late") : QStringLiteral("early"));
    }
    if (!found.isEmpty())
        text += QStringLiteral("; ") + found.join(QStringLiteral(", "));
    return text;
}

bool PropagationModel::load(const HistoryStore& store, const Selection& selection, int64_t nowUtc) {
    selection_ = selection;
    for (auto& reports : timeline_)
        reports.clear();
    lastVisits_ = store.lastVisits(selection.reception);
    if (!store.error().isEmpty())
        return false;
    ReportQuery query;
    // A report shortly before the window still stands for the window's first columns.
    query.fromUtc = timelineWindow(nowUtc, selection.spanSeconds).fromUtc - kReportHoldSeconds;
    query.band = selection.band;
    query.reception = selection.reception;
    query.inTimeOrder = false; // each beacon's reports come in time order, source by source
    const bool read = store.forEachReport(query, [this](const SlotReport& r) {
        timeline_[size_t(r.beacon)].push_back(r);
        return true;
    });
    for (auto& reports : timeline_)
        std::stable_sort(reports.begin(), reports.end(),
                         [](const SlotReport& a, const SlotReport& b) {
                             return a.slotStartUtc < b.slotStartUtc;
                         });
    if (!read) {
        lastVisits_ = LastVisits{};
        for (auto& reports : timeline_)
            reports.clear();
    }
    return read;
}

bool PropagationModel::add(const SlotReport& report) {
    if (receptionOf(report) != selection_.reception || report.band < 0 ||
        report.band >= kBandCount || report.beacon < 0 || report.beacon >= kBeaconCount)
        return false;
    bool changed = false;
    std::optional<SlotReport>& visit = lastVisits_[size_t(report.band)][size_t(report.beacon)];
    if (!visit || report.slotStartUtc >= visit->slotStartUtc) {
        visit = report;
        changed = true;
    }
    if (report.band == selection_.band) {
        std::vector<SlotReport>& reports = timeline_[size_t(report.beacon)];
        auto at =
            std::lower_bound(reports.begin(), reports.end(), report.slotStartUtc,
                             [](const SlotReport& r, int64_t t) { return r.slotStartUtc < t; });
        // The same slot from the same source again replaces the earlier report, as in the history.
        auto same = at;
        while (same != reports.end() && same->slotStartUtc == report.slotStartUtc &&
               same->source != report.source)
            ++same;
        if (same != reports.end() && same->slotStartUtc == report.slotStartUtc)
            *same = report;
        else
            reports.insert(at, report);
        // Reports long out of the window are dropped so that a view left open for weeks stays
        // small.
        const int64_t oldest = report.slotStartUtc - selection_.spanSeconds -
                               2 * kReportHoldSeconds - kSecondsPerCycle;
        auto keep =
            std::lower_bound(reports.begin(), reports.end(), oldest,
                             [](const SlotReport& r, int64_t t) { return r.slotStartUtc < t; });
        reports.erase(reports.begin(), keep);
        changed = true;
    }
    return changed;
}

} // namespace beacons
