#pragma once
// The "Propagation" tab: what the history says about each path at a glance.
//
// On the left a matrix of the 18 beacons by the 5 bands, each cell coloured
// by how far down the power steps the beacon was heard at its last visit
// (none, 100 W, 10 W, 1 W, 0.1 W) and showing that visit's age. On the right,
// in the same rows, the timeline of one band over the last 3 hours, 24 hours
// or 7 days: each column coloured by the SNR of the 100 W dash, dark where the
// beacon was not heard, light where the band was not watched, so that the
// openings and closings of each path read as bands of colour. Pointing at a
// cell shows its report below; clicking keeps it there. A check box shows the
// simulated receiver's reports instead of received ones: the two never mix.
//
// The tab reads the history through a HistoryStore when it is first shown or
// its choices change, then takes each new report from addReport().

#include "Clock.h"
#include "HistoryStore.h"
#include "NetworkSummary.h"
#include "PropagationModel.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

namespace beacons {
class HoursView;
}

namespace beacons {

// The colours of the view, one definition for the cells and the legends. One
// scale runs from weak to strong across the whole tab: dark blue for the
// weakest reception, through green and yellow, to red for the strongest, in
// the matrix, on the timeline and in both legends alike, so that strong always
// looks strong. strength: 0 weakest .. 1 strongest (clamped).
QColor strengthColour(double strength);
// level: -1 not heard, 0 down to 100 W (the weakest heard: the bottom of the
// scale) .. 3 down to 0.1 W (the strongest: its top).
QColor levelColour(int level);
// A last visit's cell: the level's colour, paler once the visit is older than
// kFreshVisitSeconds, so that old news does not look like the present.
constexpr int64_t kFreshVisitSeconds = 3600;
QColor visitColour(int level, int64_t ageSeconds);
// A heard 100 W dash's SNR in dB (2500 Hz) on the same scale: its bottom at
// kSnrScaleLowDb and below, its top at kSnrScaleHighDb and above. NaN (heard
// without an estimate) takes the lowest colour.
constexpr double kSnrScaleLowDb = -20.0;
constexpr double kSnrScaleHighDb = 30.0;
QColor snrColour(double snrDb);
QColor notHeardColour();
QColor noReportColour();

// Rows shared by the matrix and the timeline so that a beacon's row runs
// straight across both: pixels from the top of either.
struct PropagationRows {
    static constexpr int kTitleHeight = 18;
    static constexpr int kHeaderHeight = 16;
    static constexpr int kRowHeight = 20;
    static constexpr int top(int beacon) {
        return kTitleHeight + kHeaderHeight + beacon * kRowHeight;
    }
    static constexpr int bottom() { return top(kBeaconCount); }
};

// The matrix of last visits. Emits the cell under the mouse and clicks; a click
// on a band's heading chooses that band.
class LevelMatrix : public QWidget {
    Q_OBJECT
public:
    LevelMatrix(const PropagationModel& model, const Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Where beacon 0..17 on band 0..4 is drawn.
    QRect cellRect(int band, int beacon) const;
    QRect callsignRect(int beacon) const;
    QRect headingRect(int band) const;
    void setTitle(const QString& title);
    // Where the legend ended when last painted (px from the top): within height().
    int legendBottom() const { return legendBottom_; }
    // Where the legend's swatch of level -1..3 was drawn when last painted.
    QRect legendSwatch(int level) const { return legendSwatches_[size_t(level + 1)]; }
    // What other stations sharing reports heard: a beacon that looks off the
    // air says "off air?" in its cell; the tooltip tells the rest.
    void setNetwork(const NetworkSummary& network);
    const NetworkSummary& network() const { return network_; }

signals:
    void hovered(int band, int beacon); // -1, -1 when the mouse left the cells
    void clicked(int band, int beacon);
    void bandChosen(int band);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::pair<int, int> cellAt(const QPoint& p) const;

    const PropagationModel& model_;
    const Clock& clock_;
    QString title_;
    NetworkSummary network_{};
    std::pair<int, int> hovered_{-1, -1};
    int legendBottom_ = 0;
    std::array<QRect, kDashCount + 1> legendSwatches_{};
};

// The timeline of one band. Emits the report under the mouse and clicks.
class TimelineView : public QWidget {
    Q_OBJECT
public:
    TimelineView(const PropagationModel& model, const Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setTitle(const QString& title);
    // The area of the cells, and how many columns it holds for the selected span.
    QRect plotRect() const;
    int columns() const;
    TimeWindow window() const;
    // Where column 0..columns()-1 of beacon 0..17 is drawn.
    QRect cellRect(int beacon, int column) const;
    // The column that holds time t (s since 1970 UTC), -1 outside the window.
    int columnAt(int64_t t) const;
    // Forgets the laid-out columns (after the model changed).
    void invalidate();
    // Where the legend ended when last painted (px from the top): within height().
    int legendBottom() const { return legendBottom_; }
    // Where the legend's SNR scale was drawn when last painted, weakest at its left.
    QRect legendScale() const { return legendScale_; }

signals:
    void hovered(int beacon, int report); // report: index in the model's timeline, -1 none
    void clicked(int beacon, int report);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const std::vector<TimelineCell>& row(int beacon) const;
    std::pair<int, int> reportAt(const QPoint& p) const;
    void drawAxis(class QPainter& painter, const TimeWindow& w) const;
    void drawLegend(class QPainter& painter);

    const PropagationModel& model_;
    const Clock& clock_;
    QString title_;
    // The columns as laid out for one window; recomputed when the window moves.
    mutable std::array<std::vector<TimelineCell>, kBeaconCount> rows_;
    mutable TimeWindow laidOut_{0, 0};
    mutable int laidOutColumns_ = 0;
    int legendBottom_ = 0;
    QRect legendScale_;
};

class PropagationTab : public QWidget {
    Q_OBJECT
public:
    // history: read only (the tab never writes); clock: the program's clock.
    PropagationTab(const HistoryStore& history, const Clock& clock, QWidget* parent = nullptr);

    // Reads the history again for the current choices (also after the
    // recorder started a new history file). Returns false when it cannot be
    // read; the report line then says why.
    bool reload();
    // True once the history has been read (the tab reads it when first shown).
    bool isLoaded() const { return loaded_; }
    const PropagationModel& model() const { return model_; }
    // What the tab's controls choose now: band, span and reception.
    PropagationModel::Selection selection() const;
    // The station's locator, from which the report line says whether the path
    // lay in daylight, in darkness or across the grey line at the visit.
    void setHomeLocator(const QString& locator);
    // The view shown now (matrix with the timeline or the hours) as a picture.
    QImage viewImage();
    // How long the hours view's last reading of the history took, ms.
    int64_t lastHoursMs() const { return lastHoursMs_; }

    QComboBox* cmbView;      // Timeline or Hours
    QComboBox* cmbBand;      // the timeline's band
    QComboBox* cmbSpan;      // 3 hours, 24 hours, 7 days
    QComboBox* cmbDays;      // the hours view's span: 7, 30, 90 days
    QCheckBox* chkSimulated; // simulated reports instead of received ones
    LevelMatrix* picMatrix;
    TimelineView* picTimeline;
    HoursView* picHours;
    QLabel* lblReport; // the report pointed at or kept

public slots:
    // A new report from the detector: shown at once, without reading the history.
    void addReport(const beacons::SlotReport& report);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showReport(const SlotReport* report);
    QString reportText(const SlotReport& report, int64_t nowUtc) const;
    bool hoursShown() const;
    void loadHours();
    void updateTitles();
    // Reads what other stations heard lately (received reports only).
    void refreshNetwork();

    const HistoryStore& history_;
    const Clock& clock_;
    PropagationModel model_;
    bool loaded_ = false;
    QString loadError_;
    std::optional<SlotReport> pinned_; // the report clicked last
    QTimer* ageTimer_;
    QString homeLocator_;
    int64_t lastHoursMs_ = 0;
    HoursQuery hoursQuery_; // what the hours view shows
};

} // namespace beacons
