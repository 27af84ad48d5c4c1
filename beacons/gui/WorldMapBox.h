#pragma once
// The World tab's map box: the persistent image (map and the markers the scan
// paints on it) shown with the day and night shading laid over the map's own
// colours only, so that markers stay bright, and a small mark at every beacon
// and at the station. The persistent image itself is left as the scan drew it.

#include "PictureBox.h"

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <array>
#include <optional>
#include <vector>

namespace beacons {

class WorldMapBox : public PictureBox {
    Q_OBJECT
public:
    explicit WorldMapBox(QWidget* parent = nullptr);

    // A shade (premultiplied ARGB) laid over sea and land; a null image: none.
    void setShade(const QImage& shade);
    const QImage& shade() const { return shade_; }

    // A small ring at each position (pixels) whose map is not covered by a
    // marker of the scan; rings in the given colours round the beacons on the
    // air of each band; a cross at the station.
    struct Marks {
        std::vector<QPoint> beacons;
        std::vector<std::pair<QPoint, QRgb>> onAir;
        std::optional<QPoint> station;
    };
    void setMarks(Marks marks);
    const Marks& marks() const { return marks_; }

    // What the screen shows: the image, shaded and marked.
    QImage composed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage shade_;
    Marks marks_;
    QImage composed_;
    qint64 composedKey_ = -1;
};

// The shade of day, grey line and night for the sun at utcSeconds on a map box
// of the given size (pixels; the map picture's projection).
QImage dayNightShade(int64_t utcSeconds, QSize size);

// The colours the shade gives the twilight band and the night (with alpha).
constexpr QRgb kTwilightShade = qRgba(96, 96, 96, 96);
constexpr QRgb kNightShade = qRgba(0, 0, 40, 140);

} // namespace beacons
