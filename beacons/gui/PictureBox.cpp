#include "PictureBox.h"

#include "Twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace beacons {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent), backColor_(palette().color(QPalette::Window)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_ = QImage(1, 1, QImage::Format_RGB32);
    image_.fill(backColor_);
}

void PictureBox::setBackColor(const QColor& colour) {
    backColor_ = colour;
    syncSize();
    image_.fill(colour);
    update();
}

void PictureBox::paintPicture(const QImage& picture) {
    syncSize();
    QPainter p(&image_);
    p.drawImage(0, 0, picture);
    p.end();
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    syncSize();
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void PictureBox::resizeEvent(QResizeEvent*) {
    syncSize();
}

void PictureBox::syncSize() const {
    if (image_.size() == size() || width() <= 0 || height() <= 0)
        return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(backColor_);
    QPainter p(&grown);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = grown;
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    pressedInside_ = event->button() == Qt::LeftButton;
    const QPointF pos = event->position();
    emit pressed(QPointF(pos.x() * kTwipsPerPixel, pos.y() * kTwipsPerPixel), event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressedInside_;
    pressedInside_ = false;
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace beacons
