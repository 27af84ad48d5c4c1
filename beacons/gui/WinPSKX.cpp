#include "WinPSKX.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr int kCaptionInset = 2; // pixels between the caption and the component's edge

int binOf(int32_t hz) {
    const double b = std::nearbyint(double(hz) / kBinWidthHz);
    return int(std::clamp(b, 0.0, double(kSpectrumBins - 1)));
}

// text laid out with word wrap in width pixels, shortened with an ellipsis at
// the end until it takes no more than maxHeight pixels. A word wider than the
// whole width (a long path) is shortened in its middle first.
QString fitText(const QString& text, const QFontMetrics& fm, int width, int maxHeight) {
    const QString ellipsis = QStringLiteral("\u2026");
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (fm.horizontalAdvance(word) > width)
            word = fm.elidedText(word, Qt::ElideMiddle, width);
    }
    const auto fits = [&](const QString& candidate) {
        const QRect need =
            fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, candidate);
        return need.height() <= maxHeight && need.width() <= width;
    };
    QString whole = words.join(QLatin1Char(' '));
    if (fits(whole))
        return whole;
    // The longest run of leading words that fits with the ellipsis after it.
    for (qsizetype n = words.size() - 1; n > 0; --n) {
        const QString candidate = words.mid(0, n).join(QLatin1Char(' ')) + ellipsis;
        if (fits(candidate))
            return candidate;
    }
    return fm.elidedText(whole, Qt::ElideRight, width);
}

QString lookStyle(CaptionLook look) {
    switch (look) {
    case CaptionLook::Warning:
        return QStringLiteral("color: white; background: rgb(170,0,0);");
    case CaptionLook::Simulated:
        return QStringLiteral("color: black; background: rgb(255,230,0);");
    case CaptionLook::Plain:
        break;
    }
    return QStringLiteral("color: white; background: rgb(0,0,0);");
}

} // namespace

WinPSKX::WinPSKX(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WinPSKX1"));
    captionLabel_ = new QLabel(this);
    captionLabel_->setObjectName(QStringLiteral("lblAudioInput"));
    captionLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    captionLabel_->setMargin(2);
    captionLabel_->setWordWrap(true);
    captionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 32);
    rebuildImage();
    showState();
}

WinPSKX::~WinPSKX() = default;

QSize WinPSKX::sizeHint() const {
    return QSize(256, 120);
}

void WinPSKX::setReceiver(Receiver* receiver) {
    if (receiver_ == receiver)
        return;
    disconnect(spectrumLink_);
    disconnect(stateLink_);
    receiver_ = receiver;
    image_.fill(Qt::black);
    if (receiver_) {
        spectrumLink_ =
            connect(receiver_, &Receiver::SpectrumUpdate, this, [this] { onSpectrum(); });
        stateLink_ = connect(receiver_, &Receiver::stateChanged, this, [this] { showState(); });
    }
    showState();
    update();
}

void WinPSKX::SetDisplaySpan(int32_t lowerHz, int32_t upperHz) {
    if (upperHz < lowerHz)
        std::swap(lowerHz, upperHz);
    spanLowerHz_ = lowerHz;
    spanUpperHz_ = upperHz;
    rebuildImage();
    update();
}

void WinPSKX::LoadPaletteFile(const QString& fileName) {
    // The waterfalls read the same names into their own table in the same
    // order, so both colour every value alike.
    traditional_ = fileName.isEmpty();
    if (!traditional_)
        palette_.load(fileName);
    update();
}

void WinPSKX::setToolTipText(const QString& text) {
    toolTip_ = text;
    setToolTip(text);
}

QString WinPSKX::ToolTipText() const {
    return toolTip_;
}

QRgb WinPSKX::displayColor(int value) const {
    return waterfallColor(value, traditional_, palette_);
}

void WinPSKX::onSpectrum() {
    if (!receiver_)
        return;
    // Scroll the display's waterfall down one row and paint the new top row.
    QImage& img = image_;
    if (!img.isNull() && img.height() > 1) {
        const qsizetype bpl = img.bytesPerLine();
        uchar* bits = img.bits();
        std::memmove(bits + bpl, bits, static_cast<std::size_t>(bpl * (img.height() - 1)));
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(0));
        const auto& bins = receiver_->bins();
        for (int x = 0; x < img.width(); ++x)
            row[x] = displayColor(bins[static_cast<std::size_t>(firstBin_ + x)]);
    }
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
        sinceRepaint_.start();
        // Not under the caption: every caption is drawn on an opaque background,
        // and laying its text out again several times a second cost more than
        // all the rest of the display.
        QRegion changed(rect());
        if (captionLabel_->isVisible())
            changed -= QRegion(captionLabel_->geometry());
        update(changed);
    }
}

void WinPSKX::showState() {
    const ReceiverCaption caption =
        receiver_ ? receiverCaption(receiver_->state(), receiver_->audioSource() != nullptr)
                  : receiverCaption(ReceiverState(), false);
    const QString style = lookStyle(caption.look);
    if (caption_.text != caption.text || captionLabel_->styleSheet() != style ||
        caption_.bold != caption.bold) {
        caption_ = caption;
        captionLabel_->setStyleSheet(style);
        QFont font = captionLabel_->font();
        font.setBold(caption.bold);
        captionLabel_->setFont(font);
        layoutCaption();
        emit inputChanged(caption.text);
    }
    captionLabel_->raise();
    update();
}

// Wraps the caption within the display's width and shortens it where the
// display is too low for all of it, so no part of it is cut off unseen.
void WinPSKX::layoutCaption() {
    QLabel* label = captionLabel_;
    label->ensurePolished();
    const int frame = 2 * label->margin();
    const int width = std::max(1, this->width() - 2 * kCaptionInset - frame);
    const int height = std::max(1, this->height() - 2 * kCaptionInset - frame);
    const QFontMetrics fm(label->font());
    const QString shown = fitText(caption_.text, fm, width, height);
    label->setText(shown);
    const QRect need = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, shown);
    // One pixel to spare: the label must wrap the text exactly as measured here.
    const int labelWidth = std::min(need.width() + 1, width) + frame;
    label->setGeometry(kCaptionInset, kCaptionInset, labelWidth, need.height() + frame);
}

void WinPSKX::rebuildImage() {
    firstBin_ = binOf(spanLowerHz_);
    lastBin_ = std::max(firstBin_, binOf(spanUpperHz_));
    const int width = lastBin_ - firstBin_ + 1;
    image_ = QImage(width, kDisplayRows, QImage::Format_RGB32);
    image_.fill(Qt::black);
}

void WinPSKX::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCaption();
}

void WinPSKX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.drawImage(r, image_);
    if (!receiver_ || !receiver_->isCapturing()) {
        p.fillRect(r, QColor(0, 0, 0, 140));
        return;
    }
    const int span = lastBin_ - firstBin_;
    if (span <= 0)
        return;
    const double dx = double(r.width() - 1) / span;
    // The latest spectrum as a trace (value 0 at the bottom, 255 at the top).
    const auto& bins = receiver_->bins();
    QPainterPath trace;
    for (int i = 0; i <= span; ++i) {
        const int v = std::clamp(bins[static_cast<std::size_t>(firstBin_ + i)], 0, 255);
        const QPointF pt(i * dx, r.height() - 1 - (r.height() - 1) * v / 255.0);
        if (i == 0)
            trace.moveTo(pt);
        else
            trace.lineTo(pt);
    }
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawPath(trace);
    // The analyser centre.
    const double centreBin = receiver_->AnalyzerCenterFreq() / kBinWidthHz - firstBin_;
    if (centreBin >= 0 && centreBin <= span) {
        p.setPen(QPen(QColor(255, 255, 0, 180), 1, Qt::DashLine));
        const int x = int(std::lround(centreBin * dx));
        p.drawLine(x, 0, x, r.height());
    }
}

} // namespace beacons
