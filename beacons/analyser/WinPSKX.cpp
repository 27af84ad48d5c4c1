#include "WinPSKX.h"

#include "AudioInputDialog.h"
#include "AudioSource.h"
#include "Clock.h"
#include "SettingsStore.h"
#include "SignalAnalyser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr int kDisplayRows = 120; // lines of history in the display's waterfall
// The display is repainted at most this often (5 times a second): each
// spectrum still adds its line, two lines appear per repaint. Halves the
// painting cost (see the report of spectrum_cpu_probe).
constexpr qint64 kRepaintIntervalMs = 190;
constexpr qint64 kMaxPaletteBytes = 1 << 20;
constexpr int32_t kDefaultCentreHz = 800;

// The built-in waterfall colour map (traditionalColor).
QRgb traditionalColor(int v) {
    if (v >= 140 && v <= 255)
        return qRgb(248, 253, 53);
    if (v >= 120 && v <= 139)
        return qRgb(251, 40, 17);
    if (v >= 110 && v <= 119)
        return qRgb(45, 253, 15);
    if (v >= 100 && v <= 109)
        return qRgb(227, 17, 251);
    if (v >= 51 && v <= 99)
        return qRgb(0, 0, 255);
    if (v >= 0 && v <= 50)
        return qRgb(0, 0, 0);
    return qRgb(0, 0, 255);
}

int binOf(int32_t hz) {
    const double b = std::nearbyint(double(hz) / SignalAnalyser::kBinWidthHz);
    return int(std::clamp(b, 0.0, double(SignalAnalyser::kBinCount - 1)));
}

} // namespace

struct WinPSKX::Private {
    SettingsStore* store = nullptr;
    Clock* clock = nullptr;
    std::unique_ptr<SystemClock> ownClock;
    std::unique_ptr<AudioSource> source;
    QString choice;
    SignalAnalyser analyser;
    bool capturing = false;
    bool wanted = false; // StartSoundCard called, StopSoundCard not since
    bool startFailed = false;
    QString failure;
    int32_t centreHz = kDefaultCentreHz;
    int32_t afcLimit = 0;
    int32_t rxSearchRange = 0;
    int32_t receiverHz = 0;
    bool receiverSet = false;
    QString toolTip;
    int32_t spanLowerHz = kDefaultCentreHz - 250;
    int32_t spanUpperHz = kDefaultCentreHz + 250;
    int firstBin = 0;
    int lastBin = 0;
    std::array<QRgb, 256> palette{};
    bool usePalette = false;
    QImage image;
    QElapsedTimer sinceRepaint;
    qint64 spectra = 0;
    QLabel* caption = nullptr;
};

WinPSKX::WinPSKX(QWidget* parent) : WinPSKX(nullptr, nullptr, parent) {}

WinPSKX::WinPSKX(SettingsStore* store, Clock* clock, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
    setObjectName(QStringLiteral("WinPSKX1"));
    d->store = store;
    if (clock) {
        d->clock = clock;
    } else {
        d->ownClock = std::make_unique<SystemClock>();
        d->clock = d->ownClock.get();
    }
    d->palette.fill(qRgb(0, 0, 0));
    d->caption = new QLabel(this);
    d->caption->setObjectName(QStringLiteral("lblAudioInput"));
    d->caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->caption->setMargin(2);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 32);
    rebuildImage();
    d->choice = storedAudioInput(store);
    setAudioSource(makeAudioSource(d->choice, *d->clock));
}

WinPSKX::~WinPSKX() {
    if (d->source) {
        disconnect(d->source.get(), nullptr, this, nullptr);
        d->source->stop();
    }
}

QSize WinPSKX::sizeHint() const {
    return QSize(256, 120);
}

bool WinPSKX::SetFFTMode(int32_t, int32_t, int32_t) {
    return true;
}

bool WinPSKX::StartSoundCard(int32_t, int32_t) {
    d->wanted = true;
    if (!d->source)
        setAudioSource(makeAudioSource(d->choice, *d->clock));
    if (d->capturing)
        return true;
    d->analyser.reset();
    if (d->receiverSet)
        d->source->setTunedFrequency(d->receiverHz);
    if (!d->source->start()) {
        d->startFailed = true;
        d->failure = d->source->errorString();
        updateCaption();
        update();
        return false;
    }
    d->startFailed = false;
    d->failure.clear();
    d->capturing = true;
    updateCaption();
    return true;
}

void WinPSKX::StopSoundCard() {
    d->wanted = false;
    d->capturing = false;
    if (d->source)
        d->source->stop();
    updateCaption();
    update();
}

void WinPSKX::setAFCLimit(int32_t hz) {
    d->afcLimit = hz;
}
int32_t WinPSKX::AFCLimit() const {
    return d->afcLimit;
}
void WinPSKX::setRXSearchRange(int32_t hz) {
    d->rxSearchRange = hz;
}
int32_t WinPSKX::RXSearchRange() const {
    return d->rxSearchRange;
}

void WinPSKX::setAnalyzerCenterFreq(int32_t hz) {
    if (d->centreHz == hz)
        return;
    d->centreHz = hz;
    update();
}

int32_t WinPSKX::AnalyzerCenterFreq() const {
    return d->centreHz;
}

bool WinPSKX::GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const {
    if (!bins)
        return false;
    const int32_t lo = std::clamp<int32_t>(lower, 0, kBinCount - 1);
    const int32_t hi = std::clamp<int32_t>(upper, 0, kBinCount - 1);
    const auto& src = d->analyser.bins();
    for (int32_t i = lo; i <= hi; ++i)
        bins[i] = src[static_cast<std::size_t>(i)];
    return true;
}

void WinPSKX::SetDisplaySpan(int32_t lowerHz, int32_t upperHz) {
    if (upperHz < lowerHz)
        std::swap(lowerHz, upperHz);
    d->spanLowerHz = lowerHz;
    d->spanUpperHz = upperHz;
    rebuildImage();
    update();
}

void WinPSKX::LoadPaletteFile(const QString& fileName) {
    if (fileName.isEmpty()) {
        d->usePalette = false;
        update();
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        d->usePalette = false;
        update();
        return;
    }
    const QByteArray bytes = file.read(kMaxPaletteBytes);
    // Numbers in groups of three (red, green, blue), separated by commas,
    // blanks or line ends; at most 256 groups; reading stops at the first
    // token that is not a number. Entries the file does not reach keep their
    // previous colours; components are clamped to 0..255.
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    const QStringList tokens = QString::fromLatin1(bytes).split(kSeparators, Qt::SkipEmptyParts);
    std::array<QRgb, 256> palette = d->palette;
    int groups = 0;
    std::array<int, 3> rgb{};
    int have = 0;
    for (const QString& token : tokens) {
        if (groups >= 256)
            break;
        bool ok = false;
        const double v = token.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            break;
        rgb[static_cast<std::size_t>(have++)] = int(std::clamp(std::lround(v), 0L, 255L));
        if (have == 3) {
            palette[static_cast<std::size_t>(groups++)] = qRgb(rgb[0], rgb[1], rgb[2]);
            have = 0;
        }
    }
    if (groups == 0) {
        d->usePalette = false;
    } else {
        d->palette = palette;
        d->usePalette = true;
    }
    update();
}

void WinPSKX::setToolTipText(const QString& text) {
    d->toolTip = text;
    setToolTip(text);
}

QString WinPSKX::ToolTipText() const {
    return d->toolTip;
}

void WinPSKX::setReceiverFrequency(int32_t hz) {
    d->receiverHz = hz;
    d->receiverSet = true;
    if (d->source)
        d->source->setTunedFrequency(hz);
}

void WinPSKX::setAudioSource(std::unique_ptr<AudioSource> source) {
    d->capturing = false;
    if (d->source) {
        disconnect(d->source.get(), nullptr, this, nullptr);
        d->source->stop();
        // The old source may be the sender of the signal being handled now.
        d->source.release()->deleteLater();
    }
    d->source = std::move(source);
    d->startFailed = false;
    d->failure.clear();
    if (d->source) {
        connect(d->source.get(), &AudioSource::samplesReady, this, &WinPSKX::onSamples);
        connect(d->source.get(), &AudioSource::stoppedByItself, this, &WinPSKX::onSourceStopped);
        if (d->receiverSet)
            d->source->setTunedFrequency(d->receiverHz);
    }
    updateCaption();
    update();
}

AudioSource* WinPSKX::audioSource() const {
    return d->source.get();
}

bool WinPSKX::selectAudioInput(const QString& choice) {
    // Capture (re)starts when it was asked for: running, or failed to open.
    const bool restart = d->wanted;
    d->choice = choice;
    storeAudioInput(d->store, choice);
    setAudioSource(makeAudioSource(choice, *d->clock));
    if (restart)
        return StartSoundCard(-1, 1);
    return true;
}

bool WinPSKX::chooseAudioInput(QWidget* dialogParent) {
    QString choice;
    if (!AudioInputDialog::getChoice(dialogParent ? dialogParent : this, d->choice, &choice))
        return false;
    return selectAudioInput(choice);
}

QString WinPSKX::audioInputChoice() const {
    return d->choice;
}

bool WinPSKX::isSimulated() const {
    return d->source && d->source->isSimulated();
}

bool WinPSKX::isCapturing() const {
    return d->capturing;
}

QString WinPSKX::inputCaption() const {
    return d->caption->text();
}

QImage WinPSKX::displayImage() const {
    return d->image;
}

QRgb WinPSKX::displayColor(int value) const {
    if (d->usePalette)
        return d->palette[static_cast<std::size_t>(std::clamp(value, 0, 255))];
    return traditionalColor(value);
}

qint64 WinPSKX::spectrumCount() const {
    return d->spectra;
}

void WinPSKX::onSamples(const QVector<float>& samples) {
    if (!d->capturing || samples.isEmpty())
        return;
    d->analyser.feed(samples.constData(), static_cast<std::size_t>(samples.size()),
                     [this] { onFrame(); });
}

void WinPSKX::onFrame() {
    if (!d->capturing)
        return; // stopped from within an event handler
    ++d->spectra;
    // Scroll the display's waterfall down one row and paint the new top row.
    QImage& img = d->image;
    if (!img.isNull() && img.height() > 1) {
        const qsizetype bpl = img.bytesPerLine();
        uchar* bits = img.bits();
        std::memmove(bits + bpl, bits, static_cast<std::size_t>(bpl * (img.height() - 1)));
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(0));
        const auto& bins = d->analyser.bins();
        for (int x = 0; x < img.width(); ++x)
            row[x] = displayColor(bins[static_cast<std::size_t>(d->firstBin + x)]);
    }
    if (!d->sinceRepaint.isValid() || d->sinceRepaint.elapsed() >= kRepaintIntervalMs) {
        d->sinceRepaint.start();
        update();
    }
    emit SpectrumUpdate(d->centreHz, 0);
}

void WinPSKX::onSourceStopped(const QString& reason) {
    d->capturing = false;
    d->startFailed = true;
    d->failure = reason;
    updateCaption();
    update();
}

void WinPSKX::updateCaption() {
    QString text;
    QString style;
    if (!d->source) {
        text = QStringLiteral("No audio input");
        style = QStringLiteral("color: white; background: rgba(128,0,0,200);");
    } else if (d->source->isSimulated()) {
        text = QStringLiteral("SIMULATED RECEIVER - not real signals");
        style = QStringLiteral("color: black; background: rgb(255,230,0); font-weight: bold;");
    } else {
        text = d->source->description();
        style = QStringLiteral("color: white; background: rgba(0,0,0,160);");
    }
    if (d->startFailed) {
        text += QStringLiteral(" - could not be opened");
        if (!d->failure.isEmpty())
            text += QStringLiteral(" (%1)").arg(d->failure);
        style = QStringLiteral("color: white; background: rgba(160,0,0,220);");
    }
    if (d->caption->text() != text) {
        d->caption->setText(text);
        d->caption->setStyleSheet(style);
        d->caption->adjustSize();
        emit inputChanged(text);
    }
    d->caption->move(2, 2);
    d->caption->raise();
}

void WinPSKX::rebuildImage() {
    d->firstBin = binOf(d->spanLowerHz);
    d->lastBin = std::max(d->firstBin, binOf(d->spanUpperHz));
    const int width = d->lastBin - d->firstBin + 1;
    d->image = QImage(width, kDisplayRows, QImage::Format_RGB32);
    d->image.fill(Qt::black);
}

void WinPSKX::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCaption();
}

void WinPSKX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.drawImage(r, d->image);
    if (!d->capturing) {
        p.fillRect(r, QColor(0, 0, 0, 140));
        return;
    }
    const int span = d->lastBin - d->firstBin;
    if (span <= 0)
        return;
    const double dx = double(r.width() - 1) / span;
    // The latest spectrum as a trace (value 0 at the bottom, 255 at the top).
    const auto& bins = d->analyser.bins();
    QPainterPath trace;
    for (int i = 0; i <= span; ++i) {
        const int v = std::clamp(bins[static_cast<std::size_t>(d->firstBin + i)], 0, 255);
        const QPointF pt(i * dx, r.height() - 1 - (r.height() - 1) * v / 255.0);
        if (i == 0)
            trace.moveTo(pt);
        else
            trace.lineTo(pt);
    }
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawPath(trace);
    // The analyser centre.
    const double centreBin = d->centreHz / SignalAnalyser::kBinWidthHz - d->firstBin;
    if (centreBin >= 0 && centreBin <= span) {
        p.setPen(QPen(QColor(255, 255, 0, 180), 1, Qt::DashLine));
        const int x = int(std::lround(centreBin * dx));
        p.drawLine(x, 0, x, r.height());
    }
}

} // namespace beacons
