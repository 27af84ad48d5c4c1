#include "ButtonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace beacons {

namespace {

// Drawn on a 16 x 16 grid, scaled to the pixmap.
QPixmap draw(ButtonPicture picture, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    switch (picture) {
    case ButtonPicture::Help: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x5f, 0xbf));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // A question mark: an open hook and its dot.
        QPainterPath hook;
        hook.moveTo(5.4, 6.2);
        hook.cubicTo(5.4, 3.2, 10.6, 3.2, 10.6, 6.0);
        hook.cubicTo(10.6, 7.8, 8.0, 8.0, 8.0, 10.0);
        p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8.0, 12.4), 1.15, 1.15);
        break;
    }
    case ButtonPicture::Back:
    case ButtonPicture::Forward: {
        // An arrow pointing left; forward is its mirror image.
        if (picture == ButtonPicture::Forward) {
            p.translate(16, 0);
            p.scale(-1, 1);
        }
        const QPointF arrow[] = {{1.5, 8},     {8, 2},    {8, 5.5}, {14.5, 5.5},
                                 {14.5, 10.5}, {8, 10.5}, {8, 14}};
        p.setPen(QPen(QColor(0x1b, 0x5e, 0x20), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(QColor(0x43, 0xa0, 0x47));
        p.drawPolygon(arrow, int(std::size(arrow)));
        break;
    }
    case ButtonPicture::Stop: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc6, 0x28, 0x28));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
        p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
        break;
    }
    }
    return pixmap;
}

} // namespace

QIcon buttonIcon(ButtonPicture picture) {
    QIcon icon;
    for (const int size : {16, 32})
        icon.addPixmap(draw(picture, size));
    return icon;
}

} // namespace beacons
