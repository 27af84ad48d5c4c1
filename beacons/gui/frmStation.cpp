#include "frmStation.h"

#include "StationSettings.h"
#include "Twips.h"
#include "Widgets.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>

namespace beacons {

namespace {

const QString kGridTip = QStringLiteral("Maidenhead grid of local station.");
const QString kAudioTip =
    QStringLiteral("If using narrow filters, set to center of audio bandpass.");
const QString kStackTip = QStringLiteral(
    "How many of a beacon's last visits on a band are combined to find it when it is too "
    "weak to be found in one.");

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

} // namespace

frmStation::frmStation(Station& station, std::function<void()> recomputeDistances, QWidget* owner)
    : SetupDialog(owner), station_(station), recomputeDistances_(std::move(recomputeDistances)) {
    setWindowTitle(tr("Station Setup"));
    // The layout was drawn for the design font; the platform's default is wider.
    setFont(designFont());
    buildControls();

    connect(sldAudioCenter, &QSlider::valueChanged, this, &frmStation::applyAudioCenter);
    connect(spnStackVisits, &QSpinBox::valueChanged, this,
            [this](int visits) { station_.setStackVisits(visits); });
    connect(mebGrid, &QLineEdit::textChanged, this,
            [this](const QString& text) { station_.setLocator(text); });
    showSettings(station_.settings());
    applyAudioCenter(sldAudioCenter->value());
    connect(&station_, &Station::changed, this, &frmStation::showSettings);
    mebGrid->setSelection(0, mebGrid->text().size());
    // Typing replaces the locator as soon as the dialog is shown, and Enter accepts it.
    mebGrid->setFocus();
}

void frmStation::showSettings(const StationSettings& settings) {
    if (mebGrid->text() != settings.locator)
        mebGrid->setText(settings.locator);
    if (sldAudioCenter->value() != settings.audioCentreHz)
        sldAudioCenter->setValue(settings.audioCentreHz);
    if (spnStackVisits->value() != settings.stackVisits)
        spnStackVisits->setValue(settings.stackVisits);
}

void frmStation::buildControls() {
    mnuExit = exitAction();
    QWidget* body = makeBody(5175, 3375);
    fraStation = new QGroupBox(body);
    place(fraStation, 120, 0, 5175, 3375);

    fraGrid = new QGroupBox(tr("Local Grid"), fraStation);
    place(fraGrid, 3480, 360, 1215, 735);
    fraGrid->setToolTip(kGridTip);
    mebGrid = new QLineEdit(fraGrid);
    place(mebGrid, 120, 240, 975, 375);
    // N: ASCII letter or digit, 9: digit; "_" marks an empty position.
    mebGrid->setInputMask(QStringLiteral("NN99NN;_"));
    mebGrid->setToolTip(kGridTip);
    mebGrid->installEventFilter(this);

    lblGridDesc = new QLabel(
        tr("Entering your grid permits bearing and distance calculations to the beacons."),
        fraStation);
    place(lblGridDesc, 600, 480, 2655, 615);
    lblGridDesc->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblGridDesc->setWordWrap(true);

    fraAudioFreq = new QGroupBox(tr("Analyzer Center Freq"), fraStation);
    place(fraAudioFreq, 240, 1560, 2415, 615);
    fraAudioFreq->setToolTip(kAudioTip);
    sldAudioCenter = new QSlider(Qt::Horizontal, fraAudioFreq);
    place(sldAudioCenter, 120, 240, 2175, 255);
    sldAudioCenter->setRange(StationSettings::kMinAudioCentreHz,
                             StationSettings::kMaxAudioCentreHz);
    sldAudioCenter->setSingleStep(1);
    sldAudioCenter->setPageStep(100);
    sldAudioCenter->setTickInterval(100);
    sldAudioCenter->setTickPosition(QSlider::TicksBelow);
    sldAudioCenter->setToolTip(kAudioTip);
    sldAudioCenter->installEventFilter(this);

    lblAnalyzer =
        new QLabel(tr("Set the Center Frequency within the audio passband of your radios' output."),
                   fraStation);
    place(lblAnalyzer, 2880, 1560, 1935, 615);
    lblAnalyzer->setWordWrap(true);

    fraStack = new QGroupBox(tr("Stacked Visits"), fraStation);
    place(fraStack, 240, 2280, 2415, 735);
    fraStack->setToolTip(kStackTip);
    spnStackVisits = new QSpinBox(fraStack);
    place(spnStackVisits, 120, 240, 975, 375);
    spnStackVisits->setRange(StationSettings::kMinStackVisits, StationSettings::kMaxStackVisits);
    spnStackVisits->setValue(StationSettings::kDefaultStackVisits);
    spnStackVisits->setToolTip(kStackTip);
    spnStackVisits->installEventFilter(this);

    lblStack =
        new QLabel(tr("Visits combined to find a beacon too weak for one visit."), fraStation);
    place(lblStack, 2880, 2280, 1935, 735);
    lblStack->setWordWrap(true);
}

QString frmStation::grid() const {
    return station_.locator();
}

int32_t frmStation::audioCenter() const {
    return station_.audioCentreHz();
}

void frmStation::setGridUnusable(bool unusable) {
    gridUnusable_ = unusable;
    // Red on pale red, readable in light and dark themes alike.
    mebGrid->setStyleSheet(unusable ? QStringLiteral("color: rgb(160,0,0); "
                                                     "background: rgb(255,215,215);")
                                    : QString());
    mebGrid->setToolTip(unusable ? tr("Not a six-character Maidenhead locator: distances and "
                                      "bearings cannot be worked out.")
                                 : kGridTip);
}

void frmStation::applyAudioCenter(int hz) {
    station_.setAudioCentre(hz);
    fraAudioFreq->setTitle(displayingText(hz));
}

void frmStation::saveSettings() {
    station_.saveOnClose();
}

void frmStation::acceptValues() {
    // Stored at once, not only when the dialog closes: the user has said this is the
    // station's locator, and a program that ends without closing must not lose it.
    station_.save();
    if (recomputeDistances_)
        recomputeDistances_();
}

bool frmStation::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == mebGrid || watched == sldAudioCenter || watched == spnStackVisits) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter both type character 13. The field still
        // gets the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            acceptValues();
    }
    if (watched == mebGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A character that does not fit the position it would go to is refused;
        // left alone, the mask would skip ahead to the next position that takes
        // it and leave gaps before it.
        const QString typed = key->text();
        if (typed.size() == 1 && typed.at(0).isPrint()) {
            const int at =
                mebGrid->hasSelectedText() ? mebGrid->selectionStart() : mebGrid->cursorPosition();
            if (at < 6 && !fitsLocatorPosition(at, typed.at(0)))
                return true;
        }
    }
    return SetupDialog::eventFilter(watched, event);
}

void frmStation::showEvent(QShowEvent* event) {
    // Opens centred on its owner the first time it is shown; later it keeps its place.
    if (!event->spontaneous() && !placed_) {
        placed_ = true;
        if (QWidget* owner = parentWidget()) {
            const QRect area = owner->window()->frameGeometry();
            move(area.center() - rect().center());
        }
    }
    SetupDialog::showEvent(event);
}

} // namespace beacons
