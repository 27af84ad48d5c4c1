#pragma once
// The spectrum display on the World tab: a view of one receiver (Receiver.h).
// It shows a waterfall of the display span (newest line at the top, one line
// per spectrum of the receiver) coloured by the same rule as the 90
// waterfalls (waterfallColor in FFTdisplay.h: the loaded palette, or the
// built-in colour map when none is chosen or the file gave no colour), the
// latest spectrum as a white trace over it, a dashed marker at the receiver's
// analyser centre and a caption naming the receiver's input, wrapped and
// shortened to fit: "SIMULATED RECEIVER - not real signals" on yellow for the
// simulated receiver, a red banner while it stands in for a chosen input
// (receiverCaption in Receiver.h). It owns nothing of the receiver: it only
// listens, and it can be handed another receiver at any time.
//
// The display operations keep the names callers know the component by
// (SetDisplaySpan, LoadPaletteFile, ToolTipText).

#include "FFTdisplay.h"
#include "Receiver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace beacons {

class WinPSKX : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
public:
    // The display is repainted at most this often, ms: with a spectrum every
    // 100 ms, every third one, three lines appearing per repaint. Painting the
    // display (and sending it to the screen) is the largest part of the
    // program's running cost.
    static constexpr qint64 kRepaintIntervalMs = 240;
    static constexpr int kDisplayRows = 120; // lines of history in the display

    explicit WinPSKX(QWidget* parent = nullptr);
    ~WinPSKX() override;

    // The receiver shown; null shows none. A new receiver starts a fresh
    // display. The receiver must outlive the view or be taken away first
    // (it is forgotten when it is destroyed).
    void setReceiver(Receiver* receiver);
    Receiver* receiver() const { return receiver_; }

    // Span of the display, lower and upper edge in Hz.
    virtual void SetDisplaySpan(int32_t lowerHz, int32_t upperHz);
    // Palette for the display, read by the same PaletteTable rules as the
    // waterfalls' (FFTdisplay.h); an empty name is the built-in colour map,
    // and so is a file that gives no colour at all.
    virtual void LoadPaletteFile(const QString& fileName);

    virtual void setToolTipText(const QString& text);
    QString ToolTipText() const;

    // The caption in full, e.g. "SIMULATED RECEIVER - not real signals"; the
    // display shows it wrapped and, where it is too small, shortened.
    QString inputCaption() const { return caption_.text; }
    // The display's waterfall image (one column per bin of the span).
    QImage displayImage() const { return image_; }
    // Colour the display gives a spectrum value (waterfallColor, FFTdisplay.h).
    QRgb displayColor(int value) const;

    QSize sizeHint() const override;

signals:
    // The caption changed (the receiver's input, stand-in or capture state).
    void inputChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSpectrum();
    void showState();
    void layoutCaption();
    void rebuildImage();

    QPointer<Receiver> receiver_;
    QMetaObject::Connection spectrumLink_, stateLink_;
    QString toolTip_;
    int32_t spanLowerHz_ = Receiver::kDefaultCentreHz - 250;
    int32_t spanUpperHz_ = Receiver::kDefaultCentreHz + 250;
    int firstBin_ = 0;
    int lastBin_ = 0;
    PaletteTable palette_;
    bool traditional_ = true; // no palette file chosen
    QImage image_;
    QElapsedTimer sinceRepaint_;
    QLabel* captionLabel_ = nullptr;
    ReceiverCaption caption_; // in full; the label shows it fitted
};

} // namespace beacons
