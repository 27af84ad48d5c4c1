#pragma once
// The Propagation tab's hours view: one band over the last 7, 30 or 90 days,
// a row per beacon (in the rows of the matrix beside it) and a column per
// hour of the day (UTC), each cell coloured by the share of that hour's visits
// in which the beacon was heard at 100 W. Pointing at a cell tells its counts
// and the median SNR of the 100 W dash.

#include "HistoryStore.h"

#include <QWidget>

namespace beacons {

// "VK6RBP on 21 MHz, 14-15 UTC, last 30 days: heard in 12 of 40 visits (30 %),
// median SNR of the 100 W dash +3.4 dB"; days: the span in days.
QString hourCellText(int beacon, int band, int hour, int days, const HourCell& cell);

class HoursView : public QWidget {
    Q_OBJECT
public:
    explicit HoursView(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Shows table (of band, over days days).
    void setTable(const HoursTable& table, int band, int days);
    // The median of a cell, read when first pointed at.
    void setMedian(int beacon, int hour, double snrDb) {
        table_[size_t(beacon)][size_t(hour)].medianSnr100wDb = snrDb;
        asked_[size_t(beacon)][size_t(hour)] = true;
    }
    bool medianAsked(int beacon, int hour) const { return asked_[size_t(beacon)][size_t(hour)]; }
    const HoursTable& table() const { return table_; }
    int band() const { return band_; }
    int days() const { return days_; }
    void setTitle(const QString& title);
    // Where beacon 0..17's cell of hour 0..23 is drawn.
    QRect cellRect(int beacon, int hour) const;

signals:
    void hovered(int beacon, int hour); // -1, -1: none

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoursTable table_{};
    std::array<std::array<bool, 24>, kBeaconCount> asked_{};
    int band_ = 0;
    int days_ = 7;
    QString title_;
    std::pair<int, int> hovered_{-1, -1};
};

} // namespace beacons
