#pragma once
// Every section and key of the per-user settings store, in one place. Values
// are text; key names match without regard to letter case (SettingsStore.h).
// The spellings below are the ones written to the file; older files may hold
// other cases and are still read.

#include <QString>

namespace beacons::settings {

// Section of everything the program keeps, but the port map.
inline const QString kProperties = QStringLiteral("Properties");

// Radio make, number text: 0 Yaesu, 1 Icom, 2 Ten-Tec, 3 Kenwood, 4 Kachina, 5 Hamlib.
inline const QString kCurrentRadio = QStringLiteral("CurrentRadio");
// The same key in the spelling the program wrote first at close-down; the
// second write, in the spelling above, leaves one key in the file.
inline const QString kCurrentRadioFirstSpelling = QStringLiteral("currentRadio");
// Palette file name; empty: the built-in colour map.
inline const QString kPalette = QStringLiteral("Palette");
// Serial line settings: speed followed by ",N,8,1".
inline const QString kRadioSettings = QStringLiteral("RadioSettings");
// Number of the serial port last opened, number text (" 3"); 0: none.
inline const QString kComPort = QStringLiteral("COMPort");
// Icom bus address as typed, hexadecimal 00 to FF.
inline const QString kRadioAddress = QStringLiteral("RadioAddress");
// Hamlib radio: model number, port (device or host:port), speed in bit/s, and
// whether each tuning also sets mode USB (HamlibModels.h gives the formats).
inline const QString kHamlibModel = QStringLiteral("HamlibModel");
inline const QString kHamlibPort = QStringLiteral("HamlibPort");
inline const QString kHamlibSpeed = QStringLiteral("HamlibSpeed");
inline const QString kHamlibSetMode = QStringLiteral("HamlibSetMode");
// Hamlib rotator: model number (none by default), port, speed, what it turns to
// (the beacon clicked on the map, or off) and whether along the long path.
inline const QString kRotatorModel = QStringLiteral("RotatorModel");
inline const QString kRotatorPort = QStringLiteral("RotatorPort");
inline const QString kRotatorSpeed = QStringLiteral("RotatorSpeed");
inline const QString kRotatorTarget = QStringLiteral("RotatorTarget");
inline const QString kRotatorLongPath = QStringLiteral("RotatorLongPath");
// Home Maidenhead locator.
inline const QString kGrid = QStringLiteral("Grid");
// Folder for waterfall snapshots chosen by the user; empty: the default
// (the working folder from the build tree, Pictures/Beacons when installed).
inline const QString kSnapshotFolder = QStringLiteral("SnapshotFolder");
// Audio input: "", "Simulated receiver", "WAV file:<path>" or an input's name.
inline const QString kAudioInput = QStringLiteral("AudioInput");
// The browser's three fixed addresses (schedule page, web site, search).
inline const QString kWebScheduleAddress = QStringLiteral("WebScheduleAddress");
inline const QString kWebSiteAddress = QStringLiteral("WebSiteAddress");
inline const QString kWebSearchAddress = QStringLiteral("WebSearchAddress");
// "0": no day and night shading on the World tab's map; anything else: shown.
inline const QString kGreyLine = QStringLiteral("GreyLine");
// The alerts' watches ("beacon,band,level;..."), and "1" to alert on the
// simulated receiver's reports too, "1" for a sound with each alert.
inline const QString kAlertWatches = QStringLiteral("AlertWatches");
inline const QString kAlertSimulated = QStringLiteral("AlertSimulated");
inline const QString kAlertSound = QStringLiteral("AlertSound");

// Visits of a beacon on a band the detector stacks, number text 2 to 8
// (default 4).
inline const QString kStackVisits = QStringLiteral("StackVisits");
// Sharing reports through an MQTT broker (ShareSettings.h): the broker's URL,
// user name, topic prefix, whether to publish and to subscribe ("true" or
// "false"), this station's callsign and a CA file for TLS.
inline const QString kMqttBroker = QStringLiteral("MqttBroker");
inline const QString kMqttUser = QStringLiteral("MqttUser");
inline const QString kMqttTopicPrefix = QStringLiteral("MqttTopicPrefix");
inline const QString kMqttPublish = QStringLiteral("MqttPublish");
inline const QString kMqttSubscribe = QStringLiteral("MqttSubscribe");
inline const QString kStationCallsign = QStringLiteral("StationCallsign");
inline const QString kMqttCaFile = QStringLiteral("MqttCaFile");

// Section mapping port numbers to devices: key "COM3", value "/dev/ttyS0".
inline const QString kPorts = QStringLiteral("Ports");
inline QString portKey(int port) {
    return QStringLiteral("COM%1").arg(port);
}

// Whether a key is one of the above, in any letter case: the keys the store
// keeps at hand (SettingsStore.h). A key added above goes into this list too;
// one missing here is still read, only slowly.
inline bool isProgramKey(const QString& section, const QString& key) {
    if (section.compare(kPorts, Qt::CaseInsensitive) == 0) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            return false;
        bool isNumber = false;
        key.mid(3).toInt(&isNumber);
        return isNumber;
    }
    if (section.compare(kProperties, Qt::CaseInsensitive) != 0)
        return false;
    for (const QString* known : {&kCurrentRadio,   &kPalette,          &kRadioSettings,
                                 &kComPort,        &kRadioAddress,     &kHamlibModel,
                                 &kHamlibPort,     &kHamlibSpeed,      &kHamlibSetMode,
                                 &kRotatorModel,   &kRotatorPort,      &kRotatorSpeed,
                                 &kRotatorTarget,  &kRotatorLongPath,  &kGrid,
                                 &kSnapshotFolder, &kAudioInput,       &kWebScheduleAddress,
                                 &kWebSiteAddress, &kWebSearchAddress, &kStackVisits,
                                 &kMqttBroker,     &kMqttUser,         &kMqttTopicPrefix,
                                 &kMqttPublish,    &kMqttSubscribe,    &kStationCallsign,
                                 &kMqttCaFile,     &kGreyLine,         &kAlertWatches,
                                 &kAlertSimulated, &kAlertSound}) {
        if (key.compare(*known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The SDR whose channels are band inputs "SDR" (SdrInput.h): SoapySDR device
// arguments (empty: the first device found), sample rate in Hz (2400000),
// gain in dB or "auto", frequency correction in ppm, antenna (empty: the
// device's default).
inline const QString kSdrDevice = QStringLiteral("SdrDevice");
inline const QString kSdrRate = QStringLiteral("SdrRate");
inline const QString kSdrGain = QStringLiteral("SdrGain");
inline const QString kSdrPpm = QStringLiteral("SdrPpm");
inline const QString kSdrAntenna = QStringLiteral("SdrAntenna");

} // namespace beacons::settings
