#pragma once
// An antenna rotator driven through the Hamlib library, from a thread of its own, and the
// rotator control the main window uses: it keeps the rotator settings, turns the antenna
// to the bearing of the beacon clicked on the map, and says in words what was asked and
// where the rotator stands.
//
// After a turn is asked the rotator's position is read every half second until it stands
// within 1 degree of the azimuth asked, stops moving for three seconds, or two minutes
// have passed; a newer request takes over at once. A failure closes the rotator; the next
// request opens it again.

#include "HamlibModels.h"

#include <QObject>
#include <memory>
#include <optional>

namespace beacons {

class HamlibWorkerHost;
class RotatorWorker;
class SettingsStore;

// The azimuth to send for a bearing (degrees clockwise from true north, any value; 360 is
// north) to a rotator that turns from minAz to maxAz degrees (Hamlib's limits, e.g. -180
// to 180, 0 to 360, 0 to 450): the bearing brought into 0 to 360, else the same direction
// one turn lower or higher, whichever first lies within the limits. No value when the
// direction is outside the rotator's range.
std::optional<double> rotatorAzimuth(double bearingDeg, double minAz, double maxAz);

// The angle between two directions in degrees, 0 to 180 (350 and 10 are 20 apart).
double angularDistance(double aDeg, double bDeg);

class HamlibRotator : public QObject {
    Q_OBJECT
public:
    // Reading the position after a turn: every kPollMs milliseconds; settled within
    // kSettledDeg degrees of the azimuth asked, or after kStallPolls reads in a row that
    // moved less than 0.1 degree, or after kMaxPolls reads.
    static constexpr int kPollMs = 500;
    static constexpr double kSettledDeg = 1.0;
    static constexpr int kStallPolls = 6;
    static constexpr int kMaxPolls = 240;

    explicit HamlibRotator(QObject* parent = nullptr);
    ~HamlibRotator() override;

    // Settings for the next turn: an open rotator is closed, and opened again with these at
    // the next turn.
    void setSettings(const RotatorSettings& settings);
    // Turns to bearingDeg (degrees clockwise from true north).
    void turnTo(double bearingDeg);
    void close();

signals:
    // The turn was asked: azimuthDeg is what went to the rotator for bearingDeg.
    void turning(double bearingDeg, double azimuthDeg);
    // The position read back (azimuth in degrees, as the rotator gives it) while turning
    // to bearingDeg; settled on the last read of that turn.
    void position(double azimuthDeg, double bearingDeg, bool settled);
    // Opening, turning or reading failed; text says so in words, with Hamlib's error text.
    void failed(const QString& text);

private:
    RotatorWorker* worker_;
    std::unique_ptr<HamlibWorkerHost> host_;
};

// The rotator as the main window and the setup dialog see it.
class RotatorControl : public QObject {
    Q_OBJECT
public:
    // store: the settings store, must outlive the control; the settings are read now.
    explicit RotatorControl(SettingsStore& store, QObject* parent = nullptr);
    ~RotatorControl() override;

    const RotatorSettings& settings() const { return settings_; }
    // Takes effect at the next turn; an open rotator is closed when model, port or speed
    // change.
    void setSettings(const RotatorSettings& settings);

    // Turns the antenna to the beacon called call, whose short-path and long-path bearings
    // are bearingSP and bearingLP (degrees, 0 to 360), when a rotator model is chosen and
    // the target is the beacon clicked on the map. Returns whether a turn was asked.
    bool pointAtBeacon(const QString& call, int bearingSP, int bearingLP);

    // Stores the settings that changed and closes the rotator.
    void save();

    HamlibRotator& rotator() { return *rotator_; }

signals:
    // A line for the status strip, shown for timeoutMs milliseconds (0: until replaced).
    void message(const QString& text, int timeoutMs);

private:
    QString askedText() const;

    SettingsStore& store_;
    RotatorSettings settings_;
    std::unique_ptr<HamlibRotator> rotator_;
    QString target_; // "4U1UN, short path"
};

} // namespace beacons
