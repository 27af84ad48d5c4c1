#pragma once
// The station dialog: edits the station's values (StationSettings.h), the
// home Maidenhead locator, from which the distances and bearings to the
// beacons are worked out, the analyser centre frequency, the audio pitch
// (Hz) at which a beacon's carrier is heard, and how many visits of a beacon
// the detector stacks (spnStackVisits, 2 to 8, kept as soon as changed).
//
// The values live in the Station, which every other part reads; the controls
// show them and write each change back at once (mebGrid's text, the value of
// sldAudioCenter). Closing stores the locator exactly as the field holds it,
// also when incomplete. Enter in either field accepts the values: the locator
// is stored and the distances are recomputed from it; otherwise a new locator
// counts from the next start.

#include "SetupDialog.h"

#include <cstdint>
#include <functional>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QShowEvent;
class QSlider;
class QSpinBox;

namespace beacons {

class Station;
struct StationSettings;

class frmStation : public SetupDialog {
    Q_OBJECT
public:
    // station: the values edited, must outlive the dialog. recomputeDistances:
    // called on Enter in the locator field (the main window's
    // populateDistBearingRevBearing); may be empty. owner: the main window,
    // over which the dialog opens centred.
    frmStation(Station& station, std::function<void()> recomputeDistances,
               QWidget* owner = nullptr);

    // The locator as the field holds it: up to six characters, only those typed.
    QString grid() const;
    // The analyser centre frequency, 300 to 1000 Hz.
    int32_t audioCenter() const;
    // Marks the locator field as unusable (not a six-character Maidenhead
    // locator) or clears the mark.
    void setGridUnusable(bool unusable);
    bool gridUnusable() const { return gridUnusable_; }
    // The dialog's accept path (Enter in a field): stores the locator as the field
    // holds it and recomputes the distances from it.
    void acceptValues();

    QGroupBox* fraStation;
    QGroupBox* fraGrid;
    // Six positions: letter or digit, letter or digit, digit, digit, letter or
    // digit, letter or digit; blanks show "_"; letters keep the case typed.
    QLineEdit* mebGrid;
    QLabel* lblGridDesc;
    QGroupBox* fraAudioFreq;
    QSlider* sldAudioCenter;
    QLabel* lblAnalyzer;
    QGroupBox* fraStack;
    QSpinBox* spnStackVisits;
    QLabel* lblStack;
    QAction* mnuExit;

protected:
    void saveSettings() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void applyAudioCenter(int hz);
    void showSettings(const StationSettings& settings);

    Station& station_;
    std::function<void()> recomputeDistances_;
    bool placed_ = false;
    bool gridUnusable_ = false;
};

} // namespace beacons
