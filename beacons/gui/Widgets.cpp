#include "Widgets.h"

#include "Twips.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace beacons {

QFont designFont(bool bold) {
    // The layout was drawn for "MS Sans Serif"; where it is missing, a sans serif of
    // similar width keeps the captions inside their controls.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

QGroupBox* makeFrame(QWidget* parent, const QString& caption, int left, int top, int width,
                     int height) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setFont(designFont());
    frame->setGeometry(twipsRect(left, top, width, height));
    return frame;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                  Qt::Alignment align, bool bold) {
    auto* label = new QLabel(caption, parent);
    label->setFont(designFont(bold));
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(align);
    // A caption wider than its box in the substitute font is set a little smaller
    // rather than cut off. One that would fit even in the font's widest
    // character needs no measuring (most do: measuring every caption was a
    // noticeable part of building the window).
    QFont font = label->font();
    if (QFontMetrics(font).maxWidth() * caption.size() <= label->width())
        return label;
    while (QFontMetrics(font).horizontalAdvance(caption) > label->width() &&
           font.pointSizeF() > 6.5)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
    return label;
}

QColor roleColour(ColourRole role, const QPalette& palette) {
    switch (role) {
    case ColourRole::ButtonText:
        return palette.color(QPalette::ButtonText);
    case ColourRole::GrayText:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case ColourRole::ThreeDLight:
        return palette.color(QPalette::Light);
    case ColourRole::Black:
        break;
    }
    return QColor(Qt::black);
}

void setForeground(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

void CaptionFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QGroupBox::mouseDoubleClickEvent(event);
}

} // namespace beacons
