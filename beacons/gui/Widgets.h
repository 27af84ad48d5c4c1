#pragma once
// Small building blocks shared by the tabs: frames, labels and fonts placed in
// twips, and a frame whose caption can be double-clicked.

#include <QFont>
#include <QGroupBox>
#include <QLabel>

#include "Selection.h"

namespace beacons {

// "MS Sans Serif" 8.25 point, regular or bold; falls back to the platform's sans serif.
QFont designFont(bool bold = false);

// A frame with an optional caption, placed in twips inside its parent.
QGroupBox* makeFrame(QWidget* parent, const QString& caption, int left, int top, int width,
                     int height);

// A label placed in twips inside its parent.
QLabel* makeLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool bold = false);

// The platform's colour for a role named by the selection rules (Selection.h).
QColor roleColour(ColourRole role, const QPalette& palette);
// Sets a label's text colour.
void setForeground(QLabel* label, const QColor& colour);

// A frame that reports double-clicks (on its caption or anywhere not covered by a child).
class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace beacons
