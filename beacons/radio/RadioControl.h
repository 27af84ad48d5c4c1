#pragma once
// The radio control: owns the program's one serial link to the radio (MSComm1), the Hamlib
// radio, the chosen make and the radio settings, and answers the tuning requests. The
// radio setup dialog edits these values and shows them; it owns nothing.
//
// Life of the settings. They are restored from the store at the first use (the first
// tuning request, or the setup dialog being shown), and Go runs at once, so the radio link
// comes up at start without a window. Closing the setup dialog (close box) or the program
// runs Save: the settings are stored and the link and the Hamlib radio are closed; the
// next use restores them again and reopens.
//
// Settings in section "Properties": "RadioSettings" (line settings text, e.g.
// "9600,N,8,1"), "COMPort" (number of the last port opened successfully, as number text,
// e.g. " 3"), "RadioAddress" (the Icom address as typed, hexadecimal), then the Hamlib
// radio keys of HamlibModels.h. "CurrentRadio" stays with the main window, which restores
// it at start and stores it at close-down.
//
// Failures: what goes wrong while the user acts (Go, Enter in the address box) goes to the
// warning hook (a modal box in the program). What goes wrong under way (the link brought
// up by a band step or at start, a serial link lost while writing, anything about a Hamlib
// radio, an Icom address that fits no byte) goes to message (the status strip) and
// failed: never a modal box inside start-up or the scan.

#include "HamlibModels.h"
#include "SerialLink.h"

#include <QObject>
#include <functional>
#include <memory>

namespace beacons {

class HamlibRadio;
class SettingsStore;

class RadioControl : public QObject {
    Q_OBJECT
public:
    using TextHook = std::function<void(const QString&)>;

    // store: the settings store, must outlive the control. link: the serial link to own;
    // none gives the real serial port.
    explicit RadioControl(SettingsStore& store, std::unique_ptr<SerialLink> link = {},
                          QObject* parent = nullptr);
    ~RadioControl() override;

    // Where failures met while the user acts go; none: to message.
    void setWarningHook(TextHook hook) { warningHook_ = std::move(hook); }

    // The radio index: 0 Yaesu, 1 Icom, 2 Ten-Tec, 3 Kenwood, 4 Kachina, 5 Hamlib; any
    // other value selects no make. Choosing a make touches no port and sends nothing.
    int16_t currentRadio() const { return currentRadio_; }
    void setCurrentRadio(int16_t index);

    // Restores the settings and runs Go, unless that has happened since the last Save.
    // byUser: the user asked for it (opening Radio Setup), so a failure is theirs to see
    // at once (the warning hook); otherwise it is told under way.
    void ensureRestored(bool byUser = false);
    bool restored() const { return restored_; }

    // The Go action. addressBoxText: the text of the address box, taken as the Icom
    // address unless it reads above FF (then a warning, and the previous address stays);
    // portEntry: the selected entry of the port list, 0 "OFF" to 10 "COM10", -1 none.
    // For a serial make: closes the Hamlib radio, then (re)opens the selected port with
    // RadioSettings and writes the make's opening command; stops after the address when no
    // port entry is selected. For Hamlib: closes the serial port and opens the Hamlib
    // radio with its settings.
    void go(const QString& addressBoxText, int portEntry);

    // Enter in the address box: takes the text as the Icom address unless it reads above
    // FF (then a warning, and the previous address stays). Returns whether it was taken.
    bool takeAddress(const QString& text);

    // Stores the settings and closes the serial port and the Hamlib radio; the next use
    // restores them again.
    void save();

    // Tunes the radio of the chosen make to dial frequency hz (Hz), restoring first when
    // needed. Serial makes: the make's command when the port is open; Hamlib: queued to
    // the Hamlib radio, answered by tuned or message.
    void tune(int32_t hz);

    // The Kachina's IF bandwidth (Hz) and audio gain (0 to 99) commands, sent while the
    // serial port is open.
    void sendKachinaBandwidth(int16_t hz);
    void sendKachinaVolume(int16_t gain);

    HamlibRadio& hamlibRadio() { return *hamlib_; }
    const SettingsStore& store() const { return store_; }

    // The serial link to the radio.
    const std::unique_ptr<SerialLink> MSComm1;

    // Line settings, the chosen speed followed by ",N,8,1"; empty until one is chosen.
    QString RadioSettings;
    // Number of the port last opened successfully, 1 to 10; 0 before any.
    int16_t ourCOMport = 0;
    // The Icom address as typed (hexadecimal, 00 to FF); a stored text above FF is kept
    // as it is, and nothing is sent to an Icom while it is in use.
    QString ourRadioAddress;
    // Hamlib radio settings; model, port and speed take effect at the next Go.
    HamlibRigSettings hamlib;

signals:
    // A line for the status strip, shown for timeoutMs milliseconds (0: until replaced).
    void message(const QString& text, int timeoutMs);
    // The Hamlib radio read back readBackHz after being tuned to hz.
    void frequencyReadBack(qint32 hz, qint64 readBackHz);
    // The Hamlib radio opened (description names model and port) or failed (text).
    void hamlibStateChanged(const QString& text);
    // A failure met under way, not while the user acted (also told by message).
    void failed(const QString& text);

private:
    void loadValues();
    void restore();
    void openSerial(int portEntry);
    void openHamlib();
    void warn(const QString& text);
    void reportAddressAboveFF();

    SettingsStore& store_;
    std::unique_ptr<HamlibRadio> hamlib_;
    TextHook warningHook_;
    int16_t currentRadio_ = 0;
    bool restored_ = false;
    int restoredPortEntry_ = -1; // the port entry Restore selects: ourCOMport's, or -1 (none)
    bool hamlibFailing_ = false; // the last Hamlib request failed
    bool userActing_ = false;    // inside Go or Enter in the address box
};

} // namespace beacons
