#include "WorldMapBox.h"

#include "DayNight.h"
#include "ScanScheduler.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace beacons {

namespace {

bool isMapColour(QRgb p) {
    const QRgb rgb = p | 0xff000000u;
    return rgb == kMapSeaColour || rgb == kMapLandColour;
}

} // namespace

WorldMapBox::WorldMapBox(QWidget* parent) : PictureBox(parent) {}

void WorldMapBox::setShade(const QImage& shade) {
    shade_ = shade.isNull() ? QImage() : shade.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    composedKey_ = -1;
    update();
}

void WorldMapBox::setMarks(Marks marks) {
    marks_ = std::move(marks);
    composedKey_ = -1;
    update();
}

QImage WorldMapBox::composed() const {
    const QImage& base = image();
    QImage out = base.convertToFormat(QImage::Format_RGB32);
    if (!shade_.isNull()) {
        const int w = std::min(out.width(), shade_.width());
        const int h = std::min(out.height(), shade_.height());
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const auto* shadeLine = reinterpret_cast<const QRgb*>(shade_.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb s = shadeLine[x];
                const int a = qAlpha(s);
                if (a == 0 || !isMapColour(line[x]))
                    continue;
                const QRgb d = line[x];
                line[x] = qRgb(qRed(s) + qRed(d) * (255 - a) / 255,
                               qGreen(s) + qGreen(d) * (255 - a) / 255,
                               qBlue(s) + qBlue(d) * (255 - a) / 255);
            }
        }
    }
    QPainter p(&out);
    p.setBrush(Qt::NoBrush);
    // Small crisp rings where the scan has no marker.
    p.setPen(QPen(QColor(255, 255, 255), 1.0));
    for (const QPoint& at : marks_.beacons) {
        if (!base.rect().contains(at) || !isMapColour(base.pixel(at)))
            continue;
        p.drawEllipse(QRect(at - QPoint(3, 3), QSize(6, 6)));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& [at, colour] : marks_.onAir) {
        p.setPen(QPen(QColor::fromRgb(colour), 1.5));
        p.drawEllipse(QPointF(at) + QPointF(0.5, 0.5), 5.0, 5.0);
    }
    if (marks_.station) {
        const QPointF c = QPointF(*marks_.station) + QPointF(0.5, 0.5);
        p.setPen(QPen(QColor(255, 0, 0), 2.0));
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    }
    p.end();
    return out;
}

void WorldMapBox::paintEvent(QPaintEvent* event) {
    // Composed again only when the image, the shade or the marks changed: the
    // panel over the map and the scan's markers repaint often.
    const qint64 key = image().cacheKey();
    if (key != composedKey_) {
        composed_ = composed();
        composedKey_ = key;
    }
    QPainter p(this);
    p.drawImage(event->rect(), composed_, event->rect());
}

QImage dayNightShade(int64_t utcSeconds, QSize size) {
    QImage shade(size, QImage::Format_ARGB32_Premultiplied);
    const SunPosition sun = sunPosition(utcSeconds);
    const auto premultiplied = [](QRgb c) {
        const int a = qAlpha(c);
        return qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, a);
    };
    const QRgb twilight = premultiplied(kTwilightShade);
    const QRgb night = premultiplied(kNightShade);
    std::vector<double> lon(size_t(std::max(0, size.width())));
    for (int x = 0; x < size.width(); ++x)
        lon[size_t(x)] = MapProjection::lonAt(x + 0.5);
    for (int y = 0; y < size.height(); ++y) {
        const double lat = MapProjection::latAt(y + 0.5);
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            switch (daylightAt(sunElevationDeg(sun, {lat, lon[size_t(x)]}))) {
            case Daylight::Day:
                line[x] = 0;
                break;
            case Daylight::Twilight:
                line[x] = twilight;
                break;
            case Daylight::Night:
                line[x] = night;
                break;
            }
        }
    }
    return shade;
}

} // namespace beacons
