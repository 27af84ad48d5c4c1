#pragma once
// The station's own values: its Maidenhead locator, from which distances and
// bearings to the beacons are worked out, and the analyser centre frequency,
// the audio pitch (Hz) at which a beacon's carrier is heard, around which
// receivers analyse and which the radio is tuned below a beacon's frequency.
// Dialogs edit them and every part reads them here; a change is one signal.
//
// Kept: the locator under key "Grid" of section "Properties", exactly as typed
// (also when incomplete). The centre starts at 800 Hz at every start and is
// not stored. The visits the detector stacks (2 to 8, default 4) are kept
// under "StackVisits" as soon as they change.

#include <QObject>
#include <QString>

namespace beacons {

class SettingsStore;

struct StationSettings {
    // The analyser centre, Hz: the range a receiver's audio pass band allows.
    static constexpr int kMinAudioCentreHz = 300;
    static constexpr int kMaxAudioCentreHz = 1000;
    static constexpr int kDefaultAudioCentreHz = 800;
    // The spectrum display shows this much either side of the centre, Hz.
    static constexpr int kDisplayHalfSpanHz = 250;
    static constexpr const char* kDefaultLocator = "CM87xh";
    static constexpr int kLocatorLength = 6;
    // Visits of a beacon on a band the detector searches together.
    static constexpr int kMinStackVisits = 2;
    static constexpr int kMaxStackVisits = 8;
    static constexpr int kDefaultStackVisits = 4;

    QString locator = QString::fromLatin1(kDefaultLocator); // as typed: up to six characters
    int audioCentreHz = kDefaultAudioCentreHz;
    int stackVisits = kDefaultStackVisits;

    bool operator==(const StationSettings& o) const {
        return locator == o.locator && audioCentreHz == o.audioCentreHz &&
               stackVisits == o.stackVisits;
    }
    bool operator!=(const StationSettings& o) const { return !(*this == o); }
};

// hz brought into kMinAudioCentreHz..kMaxAudioCentreHz.
int clampAudioCentre(int hz);
// Whether c may stand at position 0..5 of a locator as typed: a digit at 2
// and 3, an ASCII letter or digit elsewhere.
bool fitsLocatorPosition(int position, QChar c);
// What the centre's caption and the spectrum display's tooltip say of it,
// e.g. "Displaying 800Hz +/- 250 Hz".
QString displayingText(int audioCentreHz);
// The locator a stored text gives: the text when it is six characters that
// each fit their position, otherwise the default "CM87xh".
QString restoredLocator(const QString& stored);

// The station's values for the program's life, read from and kept in the
// settings store.
class Station : public QObject {
    Q_OBJECT
public:
    // Restores the locator from store, which must outlive the station.
    explicit Station(SettingsStore& store, QObject* parent = nullptr);

    const StationSettings& settings() const { return settings_; }
    QString locator() const { return settings_.locator; }
    int audioCentreHz() const { return settings_.audioCentreHz; }
    int stackVisits() const { return settings_.stackVisits; }
    // Whether the station's own locator is known: a locator was found in the
    // settings store at start or has been stored since. Until then distances
    // and bearings are from the default locator.
    bool locatorStored() const { return locatorStored_; }

    // Sets the values (the centre and the visits clamped to their ranges);
    // changed follows when any differs. New visits are stored at once.
    void set(const StationSettings& settings);
    void setLocator(const QString& locator);
    void setAudioCentre(int hz);
    void setStackVisits(int visits);
    // Keeps the locator in the settings store, exactly as it is (the user
    // accepted it).
    void save();
    // At close: as save, except that the default locator, untouched while
    // the store held no locator at all, stays unstored, so that the station
    // is still asked for its own at the next start.
    void saveOnClose();

signals:
    void changed(const beacons::StationSettings& settings);

private:
    SettingsStore& store_;
    StationSettings settings_;
    bool locatorStored_ = false;
    bool anyStored_ = false; // the store holds a locator text, usable or not
};

} // namespace beacons
