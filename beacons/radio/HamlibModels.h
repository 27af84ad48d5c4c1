#pragma once
// Hamlib's own lists of radio and rotator models, the filter the setup dialog applies to
// them, Hamlib's error texts, and the Hamlib settings as they are kept in section
// "Properties" of the settings store:
//
//   key              value                                         absent or empty
//   HamlibModel      Hamlib radio model number, number text (" 2"   0: no model chosen
//                    is "Hamlib NET rigctl", " 3073" an IC-7300)
//   HamlibPort       serial device ("/dev/ttyUSB0") or, for the    the model's default
//                    network models, host:port ("localhost:4532")
//   HamlibSpeed      serial speed in bit/s, number text (" 19200") 0: the model's default
//   HamlibSetMode    " 1": each tuning also sets mode USB          0: frequency only
//   RotatorModel     Hamlib rotator model number, number text      0: no rotator
//   RotatorPort      as HamlibPort, for the rotator                the model's default
//   RotatorSpeed     as HamlibSpeed, for the rotator               0: the model's default
//   RotatorTarget    " 1": turn to the beacon clicked on the map;  1: the beacon clicked
//                    " 0": off
//   RotatorLongPath  " 1": long-path bearing; " 0": short path     0: short path
//
// A key is written only when its text differs from what the store holds (an absent key
// reading as its default), so a user who never chose Hamlib finds no Hamlib keys added.

#include <QList>
#include <QString>
#include <mutex>

namespace beacons {

class SettingsStore;

struct HamlibModel {
    int number = 0; // Hamlib's model number, above 0
    QString maker;  // e.g. "Icom"
    QString name;   // e.g. "IC-7300"
};

// The radio models Hamlib knows, sorted by maker then model name.
const QList<HamlibModel>& hamlibRigModels();
// The rotator models Hamlib knows, sorted likewise.
const QList<HamlibModel>& hamlibRotatorModels();

// How a model is shown in a list: "Icom IC-7300 (3073)".
QString hamlibModelCaption(const HamlibModel& model);
// "Icom IC-7300" for a model number in the list, "model 123456" for one that is not.
QString hamlibRigName(int number);
QString hamlibRotatorName(int number);

// Whether a model passes the filter text: every blank-separated word of the filter occurs,
// without regard to letter case, in the model's caption. An empty filter passes all.
bool hamlibModelMatches(const HamlibModel& model, const QString& filter);

// Hamlib's text for one of its (negative) error codes, e.g. "IO error" for -RIG_EIO,
// without the trace of debug messages that Hamlib 4.5 puts before it.
QString hamlibErrorText(int code);
// The same, for a caller that holds hamlibGlobalLock.
QString hamlibErrorTextLocked(int code);

// Hamlib stays silent on the standard error stream; called before any other Hamlib use.
void quietHamlib();

// Hamlib keeps its model tables and its error text in process-wide storage that its calls
// change without a lock of their own. The calls that reach that storage (the model lists,
// rig_init/rot_init, setting a device's configuration, rig_cleanup/rot_cleanup, error
// texts) run under this lock, so that a radio and a rotator on two threads never meet
// there. A device's own input and output (open, close, tuning, turning, reading back) runs
// outside it, on the one thread that owns the device: it can wait seconds for a device that
// has stopped answering, and a stalled rotator must not hold up the radio's tuning. Hamlib's
// history of debug messages, which every call writes, is not kept in this program (see
// HamlibModels.cpp), so those calls share no storage that could be overrun. The model
// lists are read on the user-interface thread before either thread starts (RadioControl,
// RotatorControl), so that thread never waits for the lock.
std::mutex& hamlibGlobalLock();

// Runs call, which returns a Hamlib result code, under hamlibGlobalLock; when the code is
// an error, its text goes to *error.
template <class Call> int lockedHamlibCall(Call call, QString* error = nullptr) {
    const std::lock_guard<std::mutex> hold(hamlibGlobalLock());
    const int rc = call();
    if (rc < 0 && error)
        *error = hamlibErrorTextLocked(rc);
    return rc;
}

// Runs call, one of a device's own input and output calls, without hamlibGlobalLock; when
// it returns an error code, the error's text (taken under the lock) goes to *error.
template <class Call> int deviceHamlibCall(Call call, QString* error = nullptr) {
    const int rc = call();
    if (rc < 0 && error)
        *error = hamlibErrorText(rc);
    return rc;
}

// Hamlib radio settings ("Also set mode USB" included).
struct HamlibRigSettings {
    int model = 0; // Hamlib radio model number; 0: none chosen
    QString port;  // serial device or host:port; empty: the model's default
    int speed = 0; // serial speed in bit/s; 0: the model's default
    bool setModeUsb = false;
    bool operator==(const HamlibRigSettings& o) const {
        return model == o.model && port == o.port && speed == o.speed && setModeUsb == o.setModeUsb;
    }
    bool operator!=(const HamlibRigSettings& o) const { return !(*this == o); }
};

// What the rotator turns to.
enum class RotatorTarget {
    Off,
    MapClick, // the beacon clicked on the world map
};

// Hamlib rotator settings and what it points at.
struct RotatorSettings {
    int model = 0; // Hamlib rotator model number; 0: no rotator
    QString port;
    int speed = 0;
    RotatorTarget target = RotatorTarget::MapClick;
    bool longPath = false;
    bool operator==(const RotatorSettings& o) const {
        return model == o.model && port == o.port && speed == o.speed && target == o.target &&
               longPath == o.longPath;
    }
    bool operator!=(const RotatorSettings& o) const { return !(*this == o); }
};

HamlibRigSettings loadHamlibRigSettings(const SettingsStore& store);
void storeHamlibRigSettings(SettingsStore& store, const HamlibRigSettings& settings);
RotatorSettings loadRotatorSettings(const SettingsStore& store);
void storeRotatorSettings(SettingsStore& store, const RotatorSettings& settings);

// Speeds offered for a Hamlib serial port, fastest first, in bit/s.
const QList<int>& hamlibSpeeds();

} // namespace beacons
