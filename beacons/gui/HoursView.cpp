#include "HoursView.h"

#include "PropagationTab.h"
#include "Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace beacons {

namespace {

constexpr int kMargin = 4;
constexpr int kLegendTop = PropagationRows::bottom() + 6;
constexpr int kLegendLine = 16;

} // namespace

QString hourCellText(int beacon, int band, int hour, int days, const HourCell& cell) {
    QString text =
        QStringLiteral("%1 on %2, %3-%4 UTC, last %5 days: ")
            .arg(QString::fromLatin1(kBeacons[size_t(beacon)].call), bandTabCaption(int16_t(band)),
                 QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')),
                 QStringLiteral("%1").arg((hour + 1) % 24, 2, 10, QLatin1Char('0')))
            .arg(days);
    if (cell.visits == 0)
        return text + QStringLiteral("no visits");
    text += QStringLiteral("heard in %1 of %2 visits (%3 %)")
                .arg(cell.heard)
                .arg(cell.visits)
                .arg(int(std::lround(100.0 * cell.heard / cell.visits)));
    if (std::isfinite(cell.medianSnr100wDb))
        text += QStringLiteral(", median SNR of the 100 W dash %1%2 dB")
                    .arg(cell.medianSnr100wDb >= 0 ? QStringLiteral("+") : QString())
                    .arg(cell.medianSnr100wDb, 0, 'f', 1);
    return text;
}

HoursView::HoursView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

QSize HoursView::sizeHint() const {
    return QSize(24 * 20 + 2 * kMargin, kLegendTop + 2 * kLegendLine + 2);
}

void HoursView::setTable(const HoursTable& table, int band, int days) {
    table_ = table;
    asked_ = {};
    band_ = band;
    days_ = days;
    update();
}

void HoursView::setTitle(const QString& title) {
    title_ = title;
    update();
}

QRect HoursView::cellRect(int beacon, int hour) const {
    const int plotWidth = std::max(24, width() - 2 * kMargin);
    const int left = kMargin + hour * plotWidth / 24;
    const int right = kMargin + (hour + 1) * plotWidth / 24;
    return QRect(left, PropagationRows::top(beacon), right - left - 1,
                 PropagationRows::kRowHeight - 1);
}

void HoursView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(designFont(true));
    p.drawText(QRect(kMargin, 0, width() - kMargin, PropagationRows::kTitleHeight),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    for (int hour = 0; hour < 24; hour += 3) {
        const QRect c = cellRect(0, hour);
        p.setPen(Qt::black);
        p.drawText(QRect(c.left(), PropagationRows::kTitleHeight, 3 * c.width(),
                         PropagationRows::kHeaderHeight - 2),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    }
    for (int b = 0; b < kBeaconCount; ++b) {
        for (int h = 0; h < 24; ++h) {
            const HourCell& cell = table_[size_t(b)][size_t(h)];
            const QColor colour = cell.visits == 0 ? noReportColour()
                                  : cell.heard == 0
                                      ? notHeardColour()
                                      : strengthColour(double(cell.heard) / cell.visits);
            p.fillRect(cellRect(b, h), colour);
        }
    }
    if (hovered_.first >= 0) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cellRect(hovered_.first, hovered_.second).adjusted(0, 0, -1, -1));
    }
    // Legend: the share heard from none to every visit.
    p.setPen(Qt::black);
    const QString caption = QStringLiteral("Share of visits heard at 100 W (UTC hours):");
    const QFontMetrics fm(p.font());
    int x = kMargin;
    p.drawText(QRect(x, kLegendTop, fm.horizontalAdvance(caption) + 2, kLegendLine),
               Qt::AlignLeft | Qt::AlignVCenter, caption);
    x += fm.horizontalAdvance(caption) + 8;
    p.fillRect(QRect(x, kLegendTop + 3, 12, kLegendLine - 6), notHeardColour());
    p.drawText(QRect(x + 14, kLegendTop, 30, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("0 %"));
    x += 44;
    for (int i = 0; i <= 100; ++i)
        p.fillRect(QRect(x + i, kLegendTop + 3, 1, kLegendLine - 6), strengthColour(i / 100.0));
    p.drawText(QRect(x + 104, kLegendTop, 40, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("100 %"));
}

void HoursView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    std::pair<int, int> found{-1, -1};
    for (int b = 0; b < kBeaconCount && found.first < 0; ++b)
        for (int h = 0; h < 24; ++h)
            if (cellRect(b, h).adjusted(0, 0, 1, 1).contains(at)) {
                found = {b, h};
                break;
            }
    if (found != hovered_) {
        hovered_ = found;
        update();
        emit hovered(found.first, found.second);
    }
}

void HoursView::leaveEvent(QEvent*) {
    if (hovered_.first >= 0) {
        hovered_ = {-1, -1};
        update();
    }
    emit hovered(-1, -1);
}

} // namespace beacons
