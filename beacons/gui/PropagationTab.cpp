#include "PropagationTab.h"

#include "DayNight.h"
#include "HoursView.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace beacons {

namespace {

constexpr int kCallWidth = 56; // callsign column of the matrix, px
constexpr int kCellWidth = 44; // one band's column, px (1 px of it is the gap)
constexpr int kLegendTop = PropagationRows::bottom() + 6;
constexpr int kLegendLine = 16; // px per legend line
constexpr int kViewHeight = kLegendTop + 2 * kLegendLine + 2;
constexpr int kPlotMargin = 4; // timeline plot inset from its widget's sides, px

// The timeline's spans, in the order of its combo box.
struct Span {
    const char* caption;
    int64_t seconds;
    int64_t tickSeconds; // spacing of the time axis' labels
};
constexpr Span kSpans[] = {
    {"Last 3 hours", 3 * 3600, 1800},
    {"Last 24 hours", 86400, 3 * 3600},
    {"Last 7 days", 7 * 86400, 86400},
};
constexpr int kDefaultSpan = 1;
// The hours view's spans, days.
constexpr int kHourSpanDays[] = {7, 30, 90};

int64_t nowUtc(const Clock& clock) {
    return clock.now().toSecsSinceEpoch();
}

// t 0..1 of the way from a to b, in whole 8-bit steps as the screen shows them.
QColor blend(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Black or white, whichever reads on background.
QColor textOn(const QColor& background) {
    const int luma =
        (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return luma > 140 ? Qt::black : Qt::white;
}

// Draws legend entries (a swatch and its text) from left to right from `at`,
// starting a new line where the width runs out. Returns the end of the last one;
// where each swatch went is added to *swatches when given.
QPoint drawSwatches(QPainter& p, QPoint at, int left, int right,
                    const std::vector<std::pair<QColor, QString>>& entries,
                    std::vector<QRect>* swatches = nullptr) {
    const QFontMetrics fm(p.font());
    for (const auto& [colour, text] : entries) {
        const int width = 12 + 3 + fm.horizontalAdvance(text) + 8;
        if (at.x() + width > right && at.x() > left)
            at = QPoint(left, at.y() + kLegendLine);
        p.fillRect(QRect(at.x(), at.y() + 2, 12, 11), colour);
        if (swatches)
            swatches->push_back(QRect(at.x(), at.y() + 2, 12, 11));
        p.setPen(Qt::gray);
        p.drawRect(QRect(at.x(), at.y() + 2, 11, 10));
        p.setPen(Qt::black);
        p.drawText(QRect(at.x() + 15, at.y(), width - 15, kLegendLine), Qt::AlignVCenter, text);
        at.rx() += width;
    }
    return at;
}

QString wattsText(int level) {
    return QString::number(dashWatts(level), 'g', 3) + QStringLiteral(" W");
}

} // namespace

QColor strengthColour(double strength) {
    // Stops evenly spaced from the weakest to the strongest.
    static const QColor kStops[] = {QColor(0x3b, 0x4c, 0xc0), QColor(0x2c, 0x9f, 0xd6),
                                    QColor(0x3c, 0xbc, 0x75), QColor(0xc9, 0xd6, 0x2e),
                                    QColor(0xf8, 0x9b, 0x29), QColor(0xd7, 0x30, 0x1f)};
    constexpr int kLast = int(std::size(kStops)) - 1;
    if (std::isnan(strength) || strength <= 0.0)
        return kStops[0];
    if (strength >= 1.0)
        return kStops[kLast];
    const double position = strength * kLast;
    const int stop = std::min(int(position), kLast - 1);
    return blend(kStops[stop], kStops[stop + 1], position - stop);
}

QColor levelColour(int level) {
    if (level < 0)
        return notHeardColour();
    return strengthColour(double(std::min(level, kDashCount - 1)) / (kDashCount - 1));
}

QColor visitColour(int level, int64_t ageSeconds) {
    const QColor colour = levelColour(level);
    return ageSeconds > kFreshVisitSeconds ? blend(colour, noReportColour(), 0.6) : colour;
}

QColor snrColour(double snrDb) {
    return strengthColour((snrDb - kSnrScaleLowDb) / (kSnrScaleHighDb - kSnrScaleLowDb));
}

QColor notHeardColour() {
    return QColor(0x1e, 0x1e, 0x24);
}

QColor noReportColour() {
    return QColor(0xe4, 0xe4, 0xe4);
}

// ---------------------------------------------------------------------------

LevelMatrix::LevelMatrix(const PropagationModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    setFont(designFont());
    setMouseTracking(true);
    setFixedSize(sizeHint());
}

QSize LevelMatrix::sizeHint() const {
    return QSize(kCallWidth + kBandCount * kCellWidth, kViewHeight);
}

void LevelMatrix::setNetwork(const NetworkSummary& network) {
    network_ = network;
    update();
}

void LevelMatrix::setTitle(const QString& title) {
    title_ = title;
    update();
}

QRect LevelMatrix::cellRect(int band, int beacon) const {
    return QRect(kCallWidth + band * kCellWidth, PropagationRows::top(beacon), kCellWidth - 1,
                 PropagationRows::kRowHeight - 1);
}

QRect LevelMatrix::callsignRect(int beacon) const {
    return QRect(0, PropagationRows::top(beacon), kCallWidth - 4, PropagationRows::kRowHeight - 1);
}

QRect LevelMatrix::headingRect(int band) const {
    return QRect(kCallWidth + band * kCellWidth, PropagationRows::kTitleHeight, kCellWidth - 1,
                 PropagationRows::kHeaderHeight);
}

std::pair<int, int> LevelMatrix::cellAt(const QPoint& p) const {
    for (int band = 0; band < kBandCount; ++band)
        for (int beacon = 0; beacon < kBeaconCount; ++beacon)
            if (cellRect(band, beacon).contains(p))
                return {band, beacon};
    return {-1, -1};
}

void LevelMatrix::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int64_t now = nowUtc(clock_);
    p.setFont(designFont(true));
    p.drawText(QRect(0, 0, width(), PropagationRows::kTitleHeight),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    for (int band = 0; band < kBandCount; ++band)
        p.drawText(headingRect(band), Qt::AlignCenter, bandTabCaption(int16_t(band)));
    for (int beacon = 0; beacon < kBeaconCount; ++beacon) {
        p.setPen(Qt::black);
        p.drawText(callsignRect(beacon), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(kBeacons[size_t(beacon)].call));
        for (int band = 0; band < kBandCount; ++band) {
            const QRect cell = cellRect(band, beacon);
            const auto& visit = model_.lastVisits()[size_t(band)][size_t(beacon)];
            const QColor colour = visit
                                      ? visitColour(visit->levelHeard(), now - visit->slotStartUtc)
                                      : noReportColour();
            p.fillRect(cell, colour);
            p.setPen(textOn(colour));
            p.drawText(cell, Qt::AlignCenter,
                       network_[size_t(band)][size_t(beacon)].offAir ? QStringLiteral("off air?")
                       : visit ? ageText(std::max<int64_t>(0, now - visit->slotStartUtc))
                               : QStringLiteral("-"));
        }
    }
    if (hovered_.first >= 0) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(cellRect(hovered_.first, hovered_.second).adjusted(0, 0, -1, -1));
    }
    std::vector<std::pair<QColor, QString>> entries{{levelColour(-1), QStringLiteral("not heard")}};
    for (int level = 0; level < kDashCount; ++level)
        entries.push_back({levelColour(level), wattsText(level)});
    p.setPen(Qt::black);
    p.drawText(QRect(0, kLegendTop, width(), kLegendLine), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Heard down to (pale: over an hour ago):"));
    std::vector<QRect> swatches;
    const QPoint end =
        drawSwatches(p, QPoint(0, kLegendTop + kLegendLine), 0, width(), entries, &swatches);
    std::copy_n(swatches.begin(), std::min(swatches.size(), legendSwatches_.size()),
                legendSwatches_.begin());
    legendBottom_ = end.y() + kLegendLine;
}

void LevelMatrix::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position().toPoint());
    if (cell != hovered_) {
        hovered_ = cell;
        update();
        emit hovered(cell.first, cell.second);
    }
    if (cell.first < 0) {
        QToolTip::hideText();
        return;
    }
    const auto& visit = model_.lastVisits()[size_t(cell.first)][size_t(cell.second)];
    QString tip = QStringLiteral("%1, %2: ")
                      .arg(QString::fromLatin1(kBeacons[size_t(cell.second)].call),
                           bandTabCaption(int16_t(cell.first)));
    if (!visit) {
        tip += QStringLiteral("no report");
    } else {
        const double snr = visit->snrDashDb[0];
        tip += std::isnan(snr) ? QStringLiteral("100 W dash: no SNR estimate")
                               : QStringLiteral("100 W dash %1%2 dB")
                                     .arg(snr > 0 ? QStringLiteral("+") : QString())
                                     .arg(snr, 0, 'f', 1);
        const int level = visit->levelHeard();
        tip += level < 0 ? QStringLiteral(", not heard")
                         : QStringLiteral(", heard down to %1").arg(wattsText(level));
    }
    const NetworkCell& net = network_[size_t(cell.first)][size_t(cell.second)];
    if (net.offAir)
        tip += QStringLiteral("; off air? No station heard it for three cycles, while the "
                              "band's other beacons were heard");
    else if (net.stations > 0)
        tip += QStringLiteral("; %1 other station(s) heard it in the last cycle, best down to %2")
                   .arg(net.stations)
                   .arg(wattsText(net.bestLevel));
    QToolTip::showText(event->globalPosition().toPoint(), tip, this,
                       cellRect(cell.first, cell.second));
}

void LevelMatrix::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (int band = 0; band < kBandCount; ++band) {
        if (headingRect(band).contains(at)) {
            emit bandChosen(band);
            return;
        }
    }
    const auto cell = cellAt(at);
    if (cell.first >= 0)
        emit clicked(cell.first, cell.second);
}

void LevelMatrix::leaveEvent(QEvent*) {
    if (hovered_.first >= 0) {
        hovered_ = {-1, -1};
        update();
        emit hovered(-1, -1);
    }
}

// ---------------------------------------------------------------------------

TimelineView::TimelineView(const PropagationModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    setFont(designFont());
    setMouseTracking(true);
    setMinimumSize(300, kViewHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TimelineView::sizeHint() const {
    return QSize(560, kViewHeight);
}

void TimelineView::setTitle(const QString& title) {
    title_ = title;
    update();
}

QRect TimelineView::plotRect() const {
    return QRect(kPlotMargin, PropagationRows::top(0), width() - 2 * kPlotMargin,
                 PropagationRows::bottom() - PropagationRows::top(0));
}

int TimelineView::columns() const {
    // A column per cycle while they fit, else a column per pixel.
    const int64_t cycles = model_.selection().spanSeconds / kSecondsPerCycle;
    return int(std::max<int64_t>(1, std::min<int64_t>(cycles, plotRect().width())));
}

TimeWindow TimelineView::window() const {
    return timelineWindow(nowUtc(clock_), model_.selection().spanSeconds);
}

QRect TimelineView::cellRect(int beacon, int column) const {
    const QRect plot = plotRect();
    const int n = columns();
    const int x0 = plot.left() + column * plot.width() / n;
    const int x1 = plot.left() + (column + 1) * plot.width() / n;
    return QRect(x0, PropagationRows::top(beacon), std::max(1, x1 - x0),
                 PropagationRows::kRowHeight - 1);
}

int TimelineView::columnAt(int64_t t) const {
    const TimeWindow w = window();
    if (t < w.fromUtc || t >= w.toUtc)
        return -1;
    return int((t - w.fromUtc) * columns() / (w.toUtc - w.fromUtc));
}

void TimelineView::invalidate() {
    laidOutColumns_ = 0;
    update();
}

void TimelineView::resizeEvent(QResizeEvent*) {
    invalidate();
}

const std::vector<TimelineCell>& TimelineView::row(int beacon) const {
    const TimeWindow w = window();
    const int n = columns();
    if (w.fromUtc != laidOut_.fromUtc || w.toUtc != laidOut_.toUtc || n != laidOutColumns_) {
        for (int b = 0; b < kBeaconCount; ++b)
            rows_[size_t(b)] = layOutTimeline(model_.timeline(b), w, n);
        laidOut_ = w;
        laidOutColumns_ = n;
    }
    return rows_[size_t(beacon)];
}

void TimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(designFont(true));
    p.drawText(QRect(kPlotMargin, 0, width() - kPlotMargin, PropagationRows::kTitleHeight),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    const TimeWindow w = window();
    drawAxis(p, w);
    for (int beacon = 0; beacon < kBeaconCount; ++beacon) {
        const std::vector<TimelineCell>& cells = row(beacon);
        for (int c = 0; c < int(cells.size()); ++c) {
            const TimelineCell& cell = cells[size_t(c)];
            const QColor colour = cell.state == TimelineCell::Heard      ? snrColour(cell.snrDb)
                                  : cell.state == TimelineCell::NotHeard ? notHeardColour()
                                                                         : noReportColour();
            p.fillRect(cellRect(beacon, c), colour);
        }
    }
    drawLegend(p);
}

void TimelineView::drawAxis(QPainter& p, const TimeWindow& w) const {
    const Span* span = &kSpans[0];
    for (const Span& s : kSpans)
        if (s.seconds == model_.selection().spanSeconds)
            span = &s;
    const QRect plot = plotRect();
    const QFontMetrics fm(p.font());
    const int top = PropagationRows::kTitleHeight;
    int lastRight = -1000;
    const int64_t first = (w.fromUtc / span->tickSeconds + 1) * span->tickSeconds;
    for (int64_t t = first; t < w.toUtc; t += span->tickSeconds) {
        const int x = plot.left() + int((t - w.fromUtc) * plot.width() / (w.toUtc - w.fromUtc));
        p.setPen(Qt::darkGray);
        p.drawLine(x, top + PropagationRows::kHeaderHeight - 4, x,
                   top + PropagationRows::kHeaderHeight - 1);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
        const QString label = span->tickSeconds >= 86400
                                  ? QLocale::c().toString(when, QStringLiteral("ddd d"))
                                  : when.toString(QStringLiteral("HH:mm"));
        const int half = fm.horizontalAdvance(label) / 2 + 1;
        // Labels never overlap nor run off the plot.
        if (x - half <= lastRight + 4 || x - half < plot.left() || x + half > plot.right())
            continue;
        p.setPen(Qt::black);
        p.drawText(QRect(x - half, top, 2 * half, PropagationRows::kHeaderHeight - 4),
                   Qt::AlignCenter, label);
        lastRight = x + half;
    }
}

void TimelineView::drawLegend(QPainter& p) {
    const QFontMetrics fm(p.font());
    const QString caption = QStringLiteral("100 W dash SNR, dB in 2500 Hz:");
    p.setPen(Qt::black);
    int x = kPlotMargin;
    p.drawText(QRect(x, kLegendTop, fm.horizontalAdvance(caption) + 2, kLegendLine),
               Qt::AlignLeft | Qt::AlignVCenter, caption);
    x += fm.horizontalAdvance(caption) + 8;
    // The scale, one pixel per half dB, its numbers underneath.
    const int barWidth = int(2 * (kSnrScaleHighDb - kSnrScaleLowDb));
    for (int i = 0; i < barWidth; ++i)
        p.fillRect(QRect(x + i, kLegendTop + 2, 1, 11), snrColour(kSnrScaleLowDb + i / 2.0));
    legendScale_ = QRect(x, kLegendTop + 2, barWidth, 11);
    for (double db = kSnrScaleLowDb; db <= kSnrScaleHighDb; db += 10) {
        const int at = x + int(2 * (db - kSnrScaleLowDb));
        const QString label = QString::number(db);
        const int half = fm.horizontalAdvance(label) / 2 + 1;
        p.drawText(QRect(at - half, kLegendTop + kLegendLine, 2 * half, kLegendLine),
                   Qt::AlignCenter, label);
    }
    x += barWidth + 16;
    const QPoint end = drawSwatches(p, QPoint(x, kLegendTop), x, width(),
                                    {{notHeardColour(), QStringLiteral("not heard")},
                                     {noReportColour(), QStringLiteral("band not watched")}});
    legendBottom_ = end.y() + kLegendLine;
}

std::pair<int, int> TimelineView::reportAt(const QPoint& p) const {
    const QRect plot = plotRect();
    if (!plot.contains(p))
        return {-1, -1};
    const int beacon = (p.y() - PropagationRows::top(0)) / PropagationRows::kRowHeight;
    if (beacon < 0 || beacon >= kBeaconCount)
        return {-1, -1};
    const int n = columns();
    const int column = std::min(n - 1, (p.x() - plot.left()) * n / plot.width());
    // The pixel may belong to the column before when columns are wider than a pixel.
    for (int c : {column, column - 1, column + 1}) {
        if (c < 0 || c >= n || !cellRect(beacon, c).contains(p))
            continue;
        return {beacon, row(beacon)[size_t(c)].report};
    }
    return {beacon, -1};
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    const auto [beacon, report] = reportAt(event->position().toPoint());
    emit hovered(beacon, report);
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    const auto [beacon, report] = reportAt(event->position().toPoint());
    if (beacon >= 0 && report >= 0)
        emit clicked(beacon, report);
}

void TimelineView::leaveEvent(QEvent*) {
    emit hovered(-1, -1);
}

// ---------------------------------------------------------------------------

PropagationTab::PropagationTab(const HistoryStore& history, const Clock& clock, QWidget* parent)
    : QWidget(parent), history_(history), clock_(clock) {
    setFont(designFont());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(4);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(6);
    cmbView = new QComboBox(this);
    cmbView->setObjectName(QStringLiteral("cmbView"));
    cmbView->addItem(QStringLiteral("Timeline"));
    cmbView->addItem(QStringLiteral("Hours"));
    cmbView->setToolTip(QStringLiteral("Timeline: one band's reports over time. Hours: at which "
                                       "hours of the day (UTC) each path opens on one band."));
    auto* bandCaption = new QLabel(QStringLiteral("of"), this);
    cmbBand = new QComboBox(this);
    cmbBand->setObjectName(QStringLiteral("cmbBand"));
    for (int band = 0; band < kBandCount; ++band)
        cmbBand->addItem(bandTabCaption(int16_t(band)));
    cmbSpan = new QComboBox(this);
    cmbSpan->setObjectName(QStringLiteral("cmbSpan"));
    for (const Span& span : kSpans)
        cmbSpan->addItem(QString::fromLatin1(span.caption));
    cmbSpan->setCurrentIndex(kDefaultSpan);
    cmbDays = new QComboBox(this);
    cmbDays->setObjectName(QStringLiteral("cmbDays"));
    for (int days : kHourSpanDays)
        cmbDays->addItem(QStringLiteral("Last %1 days").arg(days));
    cmbDays->setCurrentIndex(1);
    cmbDays->hide();
    chkSimulated =
        new QCheckBox(QStringLiteral("Show the simulated receiver's reports instead"), this);
    chkSimulated->setObjectName(QStringLiteral("chkSimulated"));
    chkSimulated->setToolTip(
        QStringLiteral("The simulated receiver's reports, and those of recordings played as the "
                       "input (dated when they were played), are kept apart from received ones "
                       "and never shown together with them."));
    choices->addWidget(cmbView);
    choices->addWidget(bandCaption);
    choices->addWidget(cmbBand);
    choices->addWidget(cmbSpan);
    choices->addWidget(cmbDays);
    choices->addStretch(1);
    choices->addWidget(chkSimulated);
    outer->addLayout(choices);

    auto* views = new QHBoxLayout;
    views->setSpacing(8);
    picMatrix = new LevelMatrix(model_, clock_, this);
    picMatrix->setObjectName(QStringLiteral("picMatrix"));
    picTimeline = new TimelineView(model_, clock_, this);
    picTimeline->setObjectName(QStringLiteral("picTimeline"));
    views->addWidget(picMatrix, 0, Qt::AlignTop);
    views->addWidget(picTimeline, 1, Qt::AlignTop);
    picHours = new HoursView(this);
    picHours->setObjectName(QStringLiteral("picHours"));
    picHours->hide();
    views->addWidget(picHours, 1, Qt::AlignTop);
    outer->addLayout(views);

    lblReport = new QLabel(this);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    lblReport->setFont(designFont());
    lblReport->setTextFormat(Qt::PlainText);
    lblReport->setFrameShape(QFrame::StyledPanel);
    lblReport->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblReport->setFixedHeight(3 * QFontMetrics(lblReport->font()).lineSpacing() + 8);
    lblReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(lblReport);
    outer->addStretch(1);
    showReport(nullptr);
    updateTitles();

    auto reloadAndDrop = [this] {
        pinned_.reset();
        if (loaded_)
            reload();
        updateTitles();
    };
    connect(cmbBand, &QComboBox::currentIndexChanged, this, [this] {
        if (loaded_)
            reload();
        updateTitles();
    });
    connect(cmbView, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool hours = index == 1;
        cmbSpan->setVisible(!hours);
        cmbDays->setVisible(hours);
        picTimeline->setVisible(!hours);
        picHours->setVisible(hours);
        if (hours)
            loadHours();
        updateTitles();
    });
    connect(cmbDays, &QComboBox::currentIndexChanged, this, [this] {
        loadHours();
        updateTitles();
    });
    connect(picHours, &HoursView::hovered, this, [this](int beacon, int hour) {
        if (beacon < 0 || !loadError_.isEmpty()) {
            showReport(nullptr);
            return;
        }
        const HourCell& cell = picHours->table()[size_t(beacon)][size_t(hour)];
        if (cell.heard > 0 && !picHours->medianAsked(beacon, hour))
            picHours->setMedian(beacon, hour, history_.medianSnr100w(hoursQuery_, beacon, hour));
        lblReport->setText(hourCellText(beacon, picHours->band(), hour, picHours->days(),
                                        picHours->table()[size_t(beacon)][size_t(hour)]));
    });
    connect(cmbSpan, &QComboBox::currentIndexChanged, this, [this] {
        if (loaded_)
            reload();
        updateTitles();
    });
    connect(chkSimulated, &QCheckBox::toggled, this, reloadAndDrop);

    connect(picMatrix, &LevelMatrix::hovered, this, [this](int band, int beacon) {
        const auto& visit =
            band >= 0 ? model_.lastVisits()[size_t(band)][size_t(beacon)] : std::nullopt;
        showReport(visit ? &*visit : nullptr);
    });
    connect(picMatrix, &LevelMatrix::clicked, this, [this](int band, int beacon) {
        const auto& visit = model_.lastVisits()[size_t(band)][size_t(beacon)];
        if (visit)
            pinned_ = *visit;
        cmbBand->setCurrentIndex(band); // and the timeline of that band beside it
        showReport(nullptr);
    });
    connect(picMatrix, &LevelMatrix::bandChosen, cmbBand, &QComboBox::setCurrentIndex);
    connect(picTimeline, &TimelineView::hovered, this, [this](int beacon, int report) {
        showReport(beacon >= 0 && report >= 0 ? &model_.timeline(beacon)[size_t(report)] : nullptr);
    });
    connect(picTimeline, &TimelineView::clicked, this, [this](int beacon, int report) {
        pinned_ = model_.timeline(beacon)[size_t(report)];
        showReport(nullptr);
    });

    // Ages grow and the timeline moves on with the clock.
    ageTimer_ = new QTimer(this);
    ageTimer_->setInterval(30 * 1000);
    connect(ageTimer_, &QTimer::timeout, this, [this] {
        refreshNetwork();
        picMatrix->update();
        picTimeline->update();
        if (pinned_)
            showReport(nullptr);
    });
    ageTimer_->start();
}

void PropagationTab::refreshNetwork() {
    NetworkSummary network{};
    if (selection().reception == Reception::Received &&
        !summarizeNetwork(history_, nowUtc(clock_), &network))
        network = NetworkSummary{};
    picMatrix->setNetwork(network);
}

PropagationModel::Selection PropagationTab::selection() const {
    PropagationModel::Selection s;
    s.band = std::max(0, cmbBand->currentIndex());
    s.spanSeconds = kSpans[std::max(0, cmbSpan->currentIndex())].seconds;
    s.reception = chkSimulated->isChecked() ? Reception::Simulated : Reception::Received;
    return s;
}

bool PropagationTab::reload() {
    const bool read = model_.load(history_, selection(), nowUtc(clock_));
    refreshNetwork();
    loaded_ = true;
    loadError_ = read ? QString() : history_.error();
    if (read && hoursShown())
        loadHours();
    picTimeline->invalidate();
    picMatrix->update();
    showReport(nullptr);
    return read;
}

void PropagationTab::addReport(const SlotReport& report) {
    if (!loaded_)
        return; // read with the rest of the history when the tab is first shown
    if (model_.add(report)) {
        picTimeline->invalidate();
        picMatrix->update();
    }
}

void PropagationTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!loaded_)
        reload();
}

void PropagationTab::showReport(const SlotReport* report) {
    const int64_t now = nowUtc(clock_);
    if (!loadError_.isEmpty())
        lblReport->setText(QStringLiteral("The history cannot be read: %1").arg(loadError_));
    else if (report || pinned_)
        lblReport->setText(reportText(report ? *report : *pinned_, now));
    else
        lblReport->setText(QStringLiteral("Point at a cell to see its report; click to keep it "
                                          "here.\nClick a band's heading to see its timeline."));
}

bool PropagationTab::hoursShown() const {
    return cmbView->currentIndex() == 1;
}

void PropagationTab::loadHours() {
    HoursQuery q;
    q.band = std::max(0, cmbBand->currentIndex());
    const int days = kHourSpanDays[std::max(0, cmbDays->currentIndex())];
    q.toUtc = nowUtc(clock_);
    q.fromUtc = q.toUtc - int64_t(days) * 86400;
    q.reception = chkSimulated->isChecked() ? Reception::Simulated : Reception::Received;
    HoursTable table;
    QElapsedTimer took;
    took.start();
    const bool read = history_.hoursOfDay(q, table);
    lastHoursMs_ = took.elapsed();
    hoursQuery_ = q;
    loadError_ = read ? QString() : history_.error();
    picHours->setTable(read ? table : HoursTable{}, q.band, days);
    showReport(nullptr);
}

QImage PropagationTab::viewImage() {
    const QWidget* right = hoursShown() ? static_cast<QWidget*>(picHours) : picTimeline;
    const QRect area = picMatrix->geometry().united(right->geometry());
    return grab(area).toImage();
}

QString PropagationTab::reportText(const SlotReport& report, int64_t nowUtc) const {
    QString text = describeReport(report, nowUtc);
    const QString path = pathAtVisitText(report.beacon, report.slotStartUtc, homeLocator_);
    if (!path.isEmpty())
        text += QStringLiteral("\nPath from %1 at that time: %2").arg(homeLocator_, path);
    return text;
}

void PropagationTab::setHomeLocator(const QString& locator) {
    homeLocator_ = locator;
    showReport(nullptr);
}

void PropagationTab::updateTitles() {
    const bool simulated = chkSimulated->isChecked();
    picMatrix->setTitle(simulated ? QStringLiteral("Last visit (simulated)")
                                  : QStringLiteral("Last visit"));
    picHours->setTitle(QStringLiteral("%1, %2, share of visits heard by hour of the day (UTC)%3")
                           .arg(cmbBand->currentText(), cmbDays->currentText().toLower(),
                                simulated ? QStringLiteral(" - SIMULATED") : QString()));
    picTimeline->setTitle(QStringLiteral("%1, %2 (UTC), SNR of the 100 W dash%3")
                              .arg(cmbBand->currentText(), cmbSpan->currentText().toLower(),
                                   simulated ? QStringLiteral(" - SIMULATED") : QString()));
}

} // namespace beacons
