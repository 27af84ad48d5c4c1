#include "GlanceController.h"

#include "Clock.h"
#include "DayNight.h"
#include "ScanScheduler.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StatusStrip.h"
#include "TimeServiceWatch.h"
#include "Twips.h"
#include "WorldMapBox.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace beacons {

namespace {

constexpr int kMinuteMs = 60000;

QPoint pixelOf(int16_t xTwips, int16_t yTwips) {
    return QPoint(xTwips / kTwipsPerPixel, yTwips / kTwipsPerPixel);
}

} // namespace

GlanceController::GlanceController(WorldMapBox& map, const BeaconTables& tables, const Clock& clock,
                                   SettingsStore& store, QMenu& viewMenu,
                                   std::function<QString()> homeLocator, QObject* parent)
    : QObject(parent), map_(map), tables_(tables), clock_(clock), store_(store),
      homeLocator_(std::move(homeLocator)) {
    greyLine_ = viewMenu.addAction(tr("&Grey Line"));
    greyLine_->setObjectName(QStringLiteral("mnuViewGreyLine"));
    greyLine_->setCheckable(true);
    greyLine_->setChecked(store_.value(settings::kProperties, settings::kGreyLine) !=
                          QLatin1String("0"));
    greyLine_->setToolTip(tr("Day, night and the twilight band between them on the map"));
    connect(greyLine_, &QAction::toggled, this, [this](bool on) {
        store_.setValue(settings::kProperties, settings::kGreyLine,
                        on ? QStringLiteral("1") : QStringLiteral("0"));
        redrawShade();
    });

    // In the empty south-east Pacific of the map, clear of every beacon's marker.
    nowNext_ = new NowNextPanel(&map_);
    nowNext_->setObjectName(QStringLiteral("pnlNowNext"));
    nowNext_->setGeometry(2, 198, 128, 90);
    nowNext_->setToolTip(tr("Now and next: the beacon on the air on each band, the one that "
                            "follows and the seconds until the change"));

    shadeTimer_ = new QTimer(this);
    shadeTimer_->setSingleShot(true);
    shadeTimer_->setTimerType(Qt::CoarseTimer);
    connect(shadeTimer_, &QTimer::timeout, this, [this] {
        redrawShade();
        scheduleShade();
    });
    secondTimer_ = new QTimer(this);
    secondTimer_->setInterval(1000);
    connect(secondTimer_, &QTimer::timeout, this, &GlanceController::updateNowNext);
    secondTimer_->start();
    refresh();
    scheduleShade();
}

void GlanceController::watchSystemClock(StatusStrip& strip, const QDBusConnection& bus) {
    delete systemClock_;
    systemClock_ = new TimeServiceWatch(bus, kMinuteMs, 1000, this);
    const auto show = [&strip](SystemClockSync state) {
        strip.setIndicator(QStringLiteral("SystemClock"), systemClockText(state),
                           state == SystemClockSync::NotSynchronised);
    };
    // Shown from the first answer on.
    connect(systemClock_, &TimeServiceWatch::changed, &strip, show);
}

void GlanceController::refresh() {
    markedSlot_ = -1;
    redrawShade();
    updateNowNext();
}

void GlanceController::scheduleShade() {
    // Just after each new minute.
    const int64_t ms = clock_.now().toMSecsSinceEpoch();
    const int64_t inMinute = ((ms % kMinuteMs) + kMinuteMs) % kMinuteMs;
    shadeTimer_->start(int(kMinuteMs - inMinute) + 50);
}

void GlanceController::redrawShade() {
    if (!greyLine_->isChecked()) {
        map_.setShade(QImage());
        return;
    }
    map_.setShade(dayNightShade(clock_.now().toSecsSinceEpoch(), map_.size()));
}

void GlanceController::updateNowNext() {
    const int64_t ms = clock_.now().toMSecsSinceEpoch();
    const NowAndNext n = nowAndNext(ms);
    const int64_t slot = ms / (kSecondsPerSlot * 1000);
    const QString locator = homeLocator_ ? homeLocator_() : QString();
    if (slot != markedSlot_ || locator != markedLocator_) {
        markedSlot_ = slot;
        markedLocator_ = locator;
        WorldMapBox::Marks marks;
        for (int b = 0; b < kBeaconCount; ++b)
            marks.beacons.push_back(pixelOf(tables_.beaconMapX[b], tables_.beaconMapY[b]));
        for (int k = 0; k < kBandCount; ++k) {
            const int b = n.now[size_t(k)];
            marks.onAir.push_back({pixelOf(tables_.beaconMapX[b], tables_.beaconMapY[b]),
                                   kBandMarkerColours[size_t(k)]});
        }
        if (const auto home = locatorCentre(locator))
            marks.station = QPoint(int(MapProjection::xOf(home->lonDeg)),
                                   int(MapProjection::yOf(home->latDeg)));
        map_.setMarks(std::move(marks));
    }
    std::array<QString, kBandCount> now;
    std::array<QString, kBandCount> next;
    for (int k = 0; k < kBandCount; ++k) {
        now[size_t(k)] = tables_.beaconCall[size_t(n.now[size_t(k)])];
        next[size_t(k)] = tables_.beaconCall[size_t(n.next[size_t(k)])];
    }
    nowNext_->setRows(now, next, int((n.msToChange + 999) / 1000));
}

NowNextPanel::NowNextPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small = font();
    small.setPointSizeF(7.0);
    setFont(small);
}

QSize NowNextPanel::sizeHint() const {
    // The columns as painted: band, two callsigns, the seconds.
    const QFontMetrics fm(font());
    const int call = fm.horizontalAdvance(QStringLiteral("VK6RBP")) + 4;
    return QSize(3 + fm.horizontalAdvance(QStringLiteral("MHz")) + 4 + 2 * call +
                     fm.horizontalAdvance(QStringLiteral("10 s")) + 3,
                 (kBandCount + 1) * fm.height() + 4);
}

void NowNextPanel::setRows(const std::array<QString, kBandCount>& now,
                           const std::array<QString, kBandCount>& next, int seconds) {
    if (now == now_ && next == next_ && seconds == seconds_)
        return;
    now_ = now;
    next_ = next;
    seconds_ = seconds;
    update();
}

QString NowNextPanel::rowText(int band) const {
    return QStringLiteral("%1 %2 %3 %4 s")
        .arg(bandDialFrequency(int16_t(band)) / 1000000)
        .arg(now_[size_t(band)], next_[size_t(band)])
        .arg(seconds_);
}

void NowNextPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QFontMetrics fm(font());
    const int line = fm.height();
    const int call = fm.horizontalAdvance(QStringLiteral("VK6RBP")) + 4;
    const int columns[] = {3, 3 + fm.horizontalAdvance(QStringLiteral("MHz")) + 4};
    const int nextAt = columns[1] + call;
    const int secondsRight = width() - 3;
    p.setPen(Qt::white);
    int y = 2;
    p.drawText(QRect(columns[0], y, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MHz"));
    p.drawText(QRect(columns[1], y, call, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Now"));
    p.drawText(QRect(nextAt, y, call, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Next"));
    for (int k = 0; k < kBandCount; ++k) {
        y += line;
        p.setPen(QColor::fromRgb(kBandMarkerColours[size_t(k)]));
        p.drawText(QRect(columns[0], y, columns[1], line), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(bandDialFrequency(int16_t(k)) / 1000000));
        p.setPen(Qt::white);
        p.drawText(QRect(columns[1], y, call, line), Qt::AlignLeft | Qt::AlignVCenter,
                   now_[size_t(k)]);
        p.drawText(QRect(nextAt, y, call, line), Qt::AlignLeft | Qt::AlignVCenter,
                   next_[size_t(k)]);
        p.drawText(QRect(nextAt + call, y, secondsRight - nextAt - call, line),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 s").arg(seconds_));
    }
}

} // namespace beacons
