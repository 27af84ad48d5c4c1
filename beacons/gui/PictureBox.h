#pragma once
// A picture box that keeps a persistent image: everything drawn into it stays
// when the box is covered or its tab is not shown, and copies and snapshots
// read that image. Setting the background colour clears the image to it.

#include <QImage>
#include <QWidget>

namespace beacons {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setBackColor(const QColor& colour);
    QColor backColor() const { return backColor_; }

    // The persistent image, one pixel per screen pixel of the box.
    QImage& image() {
        syncSize();
        return image_;
    }
    const QImage& image() const {
        syncSize();
        return image_;
    }
    // Draws picture at the box's top left corner at its own size.
    void paintPicture(const QImage& picture);
    // Call after drawing into image() so the screen follows.
    void imageChanged() { update(); }

signals:
    // A mouse press; position in twips from the box's top left corner.
    void pressed(QPointF twips, Qt::MouseButton button);
    // A left click (press and release on the box).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Grows or shrinks the image to the box's size, keeping what it shows; a box
    // that was never shown gets no resize event, so this runs on every access.
    void syncSize() const;

    mutable QImage image_;
    QColor backColor_;
    bool pressedInside_ = false;
};

} // namespace beacons
