#pragma once
// The station dialog: the home station's Maidenhead locator, from which the
// distances and bearings to the beacons are worked out, and the analyser centre
// frequency, the audio pitch (Hz) at which a beacon's carrier is heard and
// around which the spectrum component analyses.
//
// Both values live in the controls, which other windows read: the text of
// mebGrid and the value of sldAudioCenter. Creation restores the locator from
// key "Grid" of section "Properties" (a stored text of other than six
// characters gives "CM87xh") and sets the centre to 800 Hz, which is applied to
// the spectrum component at once. Closing stores the locator exactly as the
// field holds it, also when incomplete. Enter in either field accepts the
// values: the locator is stored and the distances are recomputed from it;
// otherwise a new locator counts from the next start.

#include "SetupDialog.h"

#include <cstdint>
#include <functional>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QShowEvent;
class QSlider;

namespace beacons {

class SettingsStore;
class WinPSKX;

class frmStation : public SetupDialog {
    Q_OBJECT
public:
    static constexpr const char* kDefaultGrid = "CM87xh";
    static constexpr int kDefaultAudioCenter = 800; // Hz
    static constexpr int kMinAudioCenter = 300;     // Hz
    static constexpr int kMaxAudioCenter = 1000;    // Hz
    static constexpr int kHalfSpan = 250;           // Hz either side of the centre

    // store: the settings store, must outlive the dialog. spectrum: the spectrum
    // component that the centre frequency is applied to; may be null (then only
    // the caption follows the slider). recomputeDistances: called on Enter in
    // the locator field (the main window's populateDistBearingRevBearing); may
    // be empty. owner: the main window, over which the dialog opens centred.
    frmStation(SettingsStore& store, WinPSKX* spectrum, std::function<void()> recomputeDistances,
               QWidget* owner = nullptr);

    // The locator as the field holds it: up to six characters, only those typed.
    QString grid() const;
    // The analyser centre frequency, 300 to 1000 Hz.
    int32_t audioCenter() const;
    // Marks the locator field as unusable (not a six-character Maidenhead
    // locator) or clears the mark.
    void setGridUnusable(bool unusable);
    bool gridUnusable() const { return gridUnusable_; }
    // True when the locator shown is one the user stored (read from the store at
    // creation, or accepted since); false while the default stands in for none.
    bool gridStored() const { return gridStored_; }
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
    QAction* mnuExit;

protected:
    void saveSettings() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void applyAudioCenter(int hz);

    SettingsStore& store_;
    WinPSKX* spectrum_;
    std::function<void()> recomputeDistances_;
    bool placed_ = false;
    bool gridUnusable_ = false;
    bool gridStored_ = false;
};

} // namespace beacons
