#include "WinPSKX.h"

#include "AudioInputDialog.h"
#include "AudioSource.h"
#include "Clock.h"
#include "FFTdisplay.h"
#include "SettingsStore.h"
#include "SignalAnalyser.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr int kDisplayRows = 120; // lines of history in the display's waterfall
// The display is repainted at most this often: with a spectrum every 100 ms,
// every third one (three and a third times a second), three lines appearing
// per repaint. Each spectrum still adds its line. Painting the display (and
// sending it to the screen) is the largest part of the program's running cost.
constexpr qint64 kRepaintIntervalMs = 240;
constexpr int32_t kDefaultCentreHz = 800;
constexpr int kCaptionInset = 2; // pixels between the caption and the component's edge
// How often the list of audio inputs is looked at while capture runs, ms. Qt
// 6.4's PulseAudio backend keeps the list up to date but never emits
// QMediaDevices::audioInputsChanged, so a change is found by comparing lists.
constexpr int kInputPollMs = 2000;

int binOf(int32_t hz) {
    const double b = std::nearbyint(double(hz) / kBinWidthHz);
    return int(std::clamp(b, 0.0, double(kSpectrumBins - 1)));
}

// What is shown when a source gives no reason of its own.
QString missingInputText(const QString& choice) {
    const QString name = choice.trimmed();
    if (name.isEmpty())
        return QStringLiteral("No audio input is present");
    return QStringLiteral("Audio input \"%1\" is missing").arg(name);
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

} // namespace

struct WinPSKX::Private {
    SettingsStore* store = nullptr;
    Clock* clock = nullptr;
    std::unique_ptr<SystemClock> ownClock;
    SourceFactory makeSource;
    std::unique_ptr<AudioSource> source; // the active one
    bool standIn = false; // source is the simulated receiver standing in for the choice
    std::unique_ptr<AudioSource> parked; // while standing in: the chosen input's, stopped
    QString standInReason;               // why the chosen input does not run
    QString choice;
    SignalAnalyser analyser;
    bool capturing = false;
    bool wanted = false; // StartSoundCard called, StopSoundCard not since
    int32_t centreHz = kDefaultCentreHz;
    int32_t afcLimit = 0;
    int32_t rxSearchRange = 0;
    int32_t receiverHz = 0;
    std::array<double, kBeaconCount> pathDelays{};
    bool receiverSet = false;
    QString toolTip;
    int32_t spanLowerHz = kDefaultCentreHz - 250;
    int32_t spanUpperHz = kDefaultCentreHz + 250;
    int firstBin = 0;
    int lastBin = 0;
    PaletteTable palette;
    bool traditional = true; // no palette file chosen
    QImage image;
    QElapsedTimer sinceRepaint;
    qint64 spectra = 0;
    QLabel* caption = nullptr;
    QString captionText; // in full; the label shows it fitted
    QMediaDevices* devices = nullptr;
    QTimer inputPoll;
    QStringList knownInputs; // the list of audio inputs last looked at
    // What sourceChanged last told.
    bool announced = false;
    ReportSource announcedKind = ReportSource::SoundCard;
    QString announcedName;
    bool announcedStandIn = false;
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
    d->caption = new QLabel(this);
    d->caption->setObjectName(QStringLiteral("lblAudioInput"));
    d->caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->caption->setMargin(2);
    d->caption->setWordWrap(true);
    d->caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 32);
    rebuildImage();
    d->devices = new QMediaDevices(this);
    connect(d->devices, &QMediaDevices::audioInputsChanged, this, &WinPSKX::recheckAudioInputs);
    d->inputPoll.setInterval(kInputPollMs);
    connect(&d->inputPoll, &QTimer::timeout, this, [this] {
        const QStringList inputs = availableAudioInputs();
        if (inputs != d->knownInputs) {
            d->knownInputs = inputs;
            recheckAudioInputs();
        }
    });
    d->choice = storedAudioInput(store);
    adoptChoice();
    refresh();
}

WinPSKX::~WinPSKX() {
    for (AudioSource* source : {d->source.get(), d->parked.get()}) {
        if (source) {
            disconnect(source, nullptr, this, nullptr);
            source->stop();
        }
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
    if (!d->inputPoll.isActive()) {
        d->knownInputs = availableAudioInputs();
        d->inputPoll.start();
    }
    if (d->capturing && !d->standIn)
        return true;
    return startChosen();
}

void WinPSKX::StopSoundCard() {
    d->wanted = false;
    d->inputPoll.stop();
    d->capturing = false;
    if (d->source)
        d->source->stop();
    refresh();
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
    // The main window reads the same names into its own table in the same
    // order, so both colour every value alike.
    d->traditional = fileName.isEmpty();
    if (!d->traditional)
        d->palette.load(fileName);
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

void WinPSKX::setPathDelays(const std::array<double, kBeaconCount>& seconds) {
    d->pathDelays = seconds;
    if (d->source)
        d->source->setPathDelays(seconds);
}

void WinPSKX::setAudioSource(std::unique_ptr<AudioSource> source) {
    installSource(std::move(source), false);
    d->standInReason.clear();
    refresh();
}

AudioSource* WinPSKX::audioSource() const {
    return d->source.get();
}

void WinPSKX::setSourceFactory(SourceFactory factory) {
    d->makeSource = std::move(factory);
}

bool WinPSKX::selectAudioInput(const QString& choice) {
    // Capture (re)starts when it was asked for.
    const bool restart = d->wanted;
    d->choice = choice;
    storeAudioInput(d->store, choice);
    adoptChoice();
    if (restart)
        return StartSoundCard(-1, 1);
    refresh();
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

bool WinPSKX::isStandingIn() const {
    return d->standIn;
}

QString WinPSKX::standInReason() const {
    return d->standIn ? d->standInReason : QString();
}

bool WinPSKX::isCapturing() const {
    return d->capturing;
}

ReportSource WinPSKX::sourceKind() const {
    return d->source ? d->source->kind() : ReportSource::SoundCard;
}

QString WinPSKX::sourceName() const {
    return d->source ? d->source->name() : QString();
}

QString WinPSKX::inputCaption() const {
    return d->captionText;
}

QImage WinPSKX::displayImage() const {
    return d->image;
}

QRgb WinPSKX::displayColor(int value) const {
    return waterfallColor(value, d->traditional, d->palette);
}

qint64 WinPSKX::spectrumCount() const {
    return d->spectra;
}

void WinPSKX::recheckAudioInputs() {
    if (!d->wanted)
        return; // the next StartSoundCard tries the chosen input anyway
    if (d->standIn) {
        startChosen();
        return;
    }
    auto* card = dynamic_cast<SoundCardSource*>(d->source.get());
    if (card && d->capturing && !card->isDevicePresent()) {
        const QString reason = missingInputText(card->name());
        card->stop();
        d->capturing = false;
        standInFor(reason);
    }
}

// Makes the source of the current choice, not yet started. When the factory
// could only give the simulated receiver for a choice that is not the
// simulated receiver (no audio input at all), it stands in from the start.
void WinPSKX::adoptChoice() {
    std::unique_ptr<AudioSource> source =
        d->makeSource ? d->makeSource(d->choice, *d->clock) : makeAudioSource(d->choice, *d->clock);
    const bool missing = source && source->isSimulated() && !isSimulatedChoice(d->choice);
    installSource(std::move(source), missing);
    d->standInReason = missing ? missingInputText(d->choice) : QString();
}

// Stops a source and lets it go once the signal being handled now, which it
// may have sent, is done.
void WinPSKX::retire(std::unique_ptr<AudioSource>& source) {
    if (!source)
        return;
    disconnect(source.get(), nullptr, this, nullptr);
    source->stop();
    source.release()->deleteLater();
}

void WinPSKX::connectSource() {
    AudioSource* source = d->source.get();
    connect(source, &AudioSource::samplesReady, this, &WinPSKX::onSamples);
    connect(source, &AudioSource::stoppedByItself, this, &WinPSKX::onSourceStopped);
    tellSource(*source);
}

// What every source is told of the station: the frequency tuned, the path delays.
void WinPSKX::tellSource(AudioSource& source) const {
    if (d->receiverSet)
        source.setTunedFrequency(d->receiverHz);
    source.setPathDelays(d->pathDelays);
}

// Makes source the active one, in place of every source held so far.
void WinPSKX::installSource(std::unique_ptr<AudioSource> source, bool standIn) {
    d->capturing = false;
    retire(d->source);
    retire(d->parked);
    d->source = std::move(source);
    d->standIn = standIn && d->source;
    if (d->source)
        connectSource();
}

// Starts the chosen input, in place of the simulated receiver if it stands in.
// True when the chosen input runs; otherwise the simulated receiver stands in.
bool WinPSKX::startChosen() {
    std::unique_ptr<AudioSource> made;
    AudioSource* candidate = nullptr;
    if (!d->standIn) {
        candidate = d->source.get(); // the chosen input's source, not running
    } else if (d->parked) {
        candidate = d->parked.get(); // the one that failed before, with its settings
    } else {
        made = d->makeSource ? d->makeSource(d->choice, *d->clock)
                             : makeAudioSource(d->choice, *d->clock);
        candidate = made.get();
    }
    QString reason;
    if (!candidate) {
        reason = missingInputText(d->choice);
    } else if (made && made->isSimulated() && !isSimulatedChoice(d->choice)) {
        // The factory had nothing but the simulated receiver for a real input.
        reason = missingInputText(d->choice);
        made.reset();
    } else {
        tellSource(*candidate);
        if (candidate->start()) {
            if (d->standIn) {
                d->capturing = false;
                retire(d->source);
                d->source = made ? std::move(made) : std::move(d->parked);
                connectSource();
            }
            d->standIn = false;
            d->standInReason.clear();
            d->analyser.reset();
            d->capturing = true;
            refresh();
            return true;
        }
        reason = candidate->errorString();
        if (reason.isEmpty())
            reason = missingInputText(d->choice);
        if (made)
            d->parked = std::move(made); // tried again later
    }
    standInFor(reason);
    return false;
}

// The simulated receiver takes the chosen input's place (kept running when it
// already does), and the banner tells why. The chosen input's source is kept
// aside, stopped, to be tried again.
void WinPSKX::standInFor(const QString& reason) {
    d->standInReason = reason;
    if (!d->standIn) {
        d->capturing = false;
        if (d->source) {
            disconnect(d->source.get(), nullptr, this, nullptr);
            d->source->stop();
            retire(d->parked);
            d->parked = std::move(d->source);
        }
        d->source = std::make_unique<SimulatedReceiver>(*d->clock);
        d->standIn = true;
        connectSource();
    }
    if (d->wanted && !d->capturing) {
        d->analyser.reset();
        d->capturing = d->source->start();
    }
    refresh();
}

void WinPSKX::onSamples(const QVector<float>& samples) {
    if (!d->capturing || samples.isEmpty())
        return;
    emit samplesFed(samples);
    if (!d->capturing)
        return; // stopped or switched from within a handler of samplesFed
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
        // Not under the caption: every caption is drawn on an opaque background,
        // and laying its text out again five times a second cost more than all
        // the rest of the display.
        QRegion changed(rect());
        if (d->caption->isVisible())
            changed -= QRegion(d->caption->geometry());
        update(changed);
    }
    emit SpectrumUpdate(d->centreHz, 0);
}

void WinPSKX::onSourceStopped(const QString& reason) {
    d->capturing = false;
    if (d->wanted && !d->standIn && d->source) {
        standInFor(QStringLiteral("%1 stopped (%2)")
                       .arg(d->source->description(),
                            reason.isEmpty() ? QStringLiteral("no reason given") : reason));
    } else {
        refresh();
    }
}

void WinPSKX::refresh() {
    updateCaption();
    const ReportSource kind = sourceKind();
    const QString name = sourceName();
    if (!d->announced || kind != d->announcedKind || name != d->announcedName ||
        d->standIn != d->announcedStandIn) {
        d->announced = true;
        d->announcedKind = kind;
        d->announcedName = name;
        d->announcedStandIn = d->standIn;
        emit sourceChanged(kind, name);
    }
    update();
}

void WinPSKX::updateCaption() {
    QString text;
    QString style;
    bool bold = false;
    const QString warningStyle = QStringLiteral("color: white; background: rgb(170,0,0);");
    const QString simulatedStyle = QStringLiteral("color: black; background: rgb(255,230,0);");
    if (!d->source) {
        text = QStringLiteral("No audio input");
        style = warningStyle;
    } else if (d->standIn) {
        // Which input is missing comes first: it is what the user must act on.
        QString until = QStringLiteral("it returns");
        if (d->choice.trimmed().isEmpty())
            until = QStringLiteral("one appears");
        else if (isWavFileChoice(d->choice))
            until = QStringLiteral("another input is chosen");
        text = QStringLiteral("%1. SIMULATED RECEIVER until %2 - not real signals")
                   .arg(d->standInReason, until);
        // Without any choice (a first start on a machine without audio) this
        // is no fault: the plain simulated look.
        style = d->choice.trimmed().isEmpty() ? simulatedStyle : warningStyle;
        bold = true;
    } else if (d->source->isSimulated()) {
        text = QStringLiteral("SIMULATED RECEIVER - not real signals");
        style = simulatedStyle;
        bold = true;
    } else {
        text = d->source->description();
        style = QStringLiteral("color: white; background: rgb(0,0,0);");
    }
    if (d->captionText != text || d->caption->styleSheet() != style) {
        d->captionText = text;
        d->caption->setStyleSheet(style);
        QFont font = d->caption->font();
        font.setBold(bold);
        d->caption->setFont(font);
        layoutCaption();
        emit inputChanged(text);
    }
    d->caption->raise();
}

// Wraps the caption within the component's width and shortens it where the
// component is too low for all of it, so no part of it is cut off unseen.
void WinPSKX::layoutCaption() {
    QLabel* label = d->caption;
    label->ensurePolished();
    const int frame = 2 * label->margin();
    const int width = std::max(1, this->width() - 2 * kCaptionInset - frame);
    const int height = std::max(1, this->height() - 2 * kCaptionInset - frame);
    const QFontMetrics fm(label->font());
    const QString shown = fitText(d->captionText, fm, width, height);
    label->setText(shown);
    const QRect need = fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, shown);
    // One pixel to spare: the label must wrap the text exactly as measured here.
    const int labelWidth = std::min(need.width() + 1, width) + frame;
    label->setGeometry(kCaptionInset, kCaptionInset, labelWidth, need.height() + frame);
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
    layoutCaption();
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
    const double centreBin = d->centreHz / kBinWidthHz - d->firstBin;
    if (centreBin >= 0 && centreBin <= span) {
        p.setPen(QPen(QColor(255, 255, 0, 180), 1, Qt::DashLine));
        const int x = int(std::lround(centreBin * dx));
        p.drawLine(x, 0, x, r.height());
    }
}

} // namespace beacons
