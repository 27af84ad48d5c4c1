#include "RadioControl.h"

#include "CivFrame.h"
#include "HamlibRadio.h"
#include "KachinaKontrol.h"
#include "NumberText.h"
#include "RadioDispatch.h"
#include "SerialPortLink.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QTimer>

namespace beacons {

namespace {

// How long a passing message about the radio stays on the status strip, in milliseconds.
constexpr int kPassingMessageMs = 8000;

// The model list is read here, on the user-interface thread, before the radio's thread
// starts: reading it later would wait for a Hamlib call under way there.
std::unique_ptr<HamlibRadio> makeHamlibRadio() {
    hamlibRigModels();
    return std::make_unique<HamlibRadio>();
}

bool isHamlib(int16_t currentRadio) {
    const RadioMake* make = radioMake(currentRadio);
    return make && make->link == RadioLink::Hamlib;
}

} // namespace

RadioControl::RadioControl(SettingsStore& store, std::unique_ptr<SerialLink> link, QObject* parent)
    : QObject(parent), MSComm1(link ? std::move(link) : std::make_unique<SerialPortLink>(store)),
      store_(store), hamlib_(makeHamlibRadio()) {
    // A link that fails under way is already closed; say so once the writer has returned,
    // so that no message loop runs inside a tuning request.
    MSComm1->setLostHandler(
        [this](const QString& text) { QTimer::singleShot(0, this, [this, text] { warn(text); }); });
    connect(hamlib_.get(), &HamlibRadio::opened, this, [this](const QString& description) {
        emit hamlibStateChanged(QStringLiteral("Open: %1").arg(description));
        if (hamlibFailing_)
            emit message(QStringLiteral("Radio %1 is open again.").arg(description),
                         kPassingMessageMs);
        hamlibFailing_ = false;
    });
    connect(hamlib_.get(), &HamlibRadio::failed, this, [this](const QString& text) {
        hamlibFailing_ = true;
        emit hamlibStateChanged(text);
        emit message(text, 0);
    });
    connect(hamlib_.get(), &HamlibRadio::tuned, this,
            [this](qint32 hz, qint64 readBackHz, qint64, const QString& warning) {
                const QString state =
                    readBackHz >= 0
                        ? QStringLiteral("Tuned to %1; the radio reads %2.")
                              .arg(hertzText(hz), hertzText(readBackHz))
                        : QStringLiteral("Tuned to %1; the radio did not tell its frequency.")
                              .arg(hertzText(hz));
                emit hamlibStateChanged(state);
                if (!warning.isEmpty())
                    emit message(warning, 0);
                else if (hamlibFailing_)
                    emit message(QStringLiteral("The radio answers again. ") + state,
                                 kPassingMessageMs);
                hamlibFailing_ = false;
                emit frequencyReadBack(hz, readBackHz);
            });
}

RadioControl::~RadioControl() {
    MSComm1->setLostHandler({});
}

void RadioControl::setCurrentRadio(int16_t index) {
    currentRadio_ = index;
}

void RadioControl::ensureRestored(bool byUser) {
    if (restored_)
        return;
    const bool acting = userActing_;
    userActing_ = userActing_ || byUser;
    restore();
    userActing_ = acting;
}

void RadioControl::loadValues() {
    RadioSettings = store_.value(settings::kProperties, settings::kRadioSettings);
    // The stored speed selects the first entry of the speed list with its value, which sets
    // the line settings as the user's choice of it would; any other text stays as stored.
    const double storedSpeed = leadingNumber(RadioSettings);
    for (const QString& entry : serialSpeedEntries()) {
        if (entry.toInt() == storedSpeed) {
            RadioSettings = lineSettingsForSpeed(entry);
            break;
        }
    }
    ourCOMport =
        roundToInt16(leadingNumber(store_.value(settings::kProperties, settings::kComPort)));
    // Port 0 selects nothing: "OFF" is never restored.
    restoredPortEntry_ = ourCOMport >= 1 && ourCOMport < kPortEntryCount ? ourCOMport : -1;
    ourRadioAddress = store_.value(settings::kProperties, settings::kRadioAddress);
    hamlib = loadHamlibRigSettings(store_);
}

void RadioControl::restore() {
    loadValues();
    restored_ = true;
    if (currentRadio_ == kRadioIcom && !civAddressFromText(ourRadioAddress))
        reportAddressAboveFF();
    if (isHamlib(currentRadio_))
        openHamlib();
    else
        openSerial(restoredPortEntry_);
}

void RadioControl::go(const QString& addressBoxText, int portEntry) {
    const bool acting = userActing_;
    userActing_ = true;
    ensureRestored();
    takeAddress(addressBoxText);
    if (isHamlib(currentRadio_))
        openHamlib();
    else
        openSerial(portEntry);
    userActing_ = acting;
}

bool RadioControl::takeAddress(const QString& text) {
    if (civAddressFromText(text)) {
        ourRadioAddress = text;
        return true;
    }
    const QString kept =
        civAddressFromText(ourRadioAddress)
            ? QStringLiteral("The address \"%1\" stays in use.").arg(ourRadioAddress)
            : QStringLiteral("Nothing is sent to an Icom until a valid address is set.");
    // Only ever asked for by the user (Go, Enter in the address box).
    const bool acting = userActing_;
    userActing_ = true;
    warn(QStringLiteral("The radio address \"%1\" is above FF (hexadecimal) and fits in no "
                        "address byte. %2")
             .arg(text, kept));
    userActing_ = acting;
    return false;
}

void RadioControl::openSerial(int portEntry) {
    if (hamlib_->wanted())
        hamlib_->close();
    if (portEntry < 0)
        return;
    if (MSComm1->PortOpen() && !MSComm1->setPortOpen(false)) {
        warn(MSComm1->errorText());
        return;
    }
    MSComm1->setCommPort(static_cast<int16_t>(portEntry));
    MSComm1->setSettings(RadioSettings);
    if (!MSComm1->setPortOpen(true)) {
        warn(MSComm1->errorText());
        return;
    }
    ourCOMport = MSComm1->CommPort();
    sendAfterOpen(*MSComm1, currentRadio_, ourRadioAddress);
}

void RadioControl::openHamlib() {
    // Hamlib may drive the very device the serial link held.
    if (MSComm1->PortOpen())
        MSComm1->setPortOpen(false);
    hamlib_->open(hamlib);
}

void RadioControl::save() {
    if (!restored_)
        loadValues();
    store_.setValue(settings::kProperties, settings::kComPort, numberText(ourCOMport));
    store_.setValue(settings::kProperties, settings::kRadioSettings, RadioSettings);
    store_.setValue(settings::kProperties, settings::kRadioAddress, ourRadioAddress);
    storeHamlibRigSettings(store_, hamlib);
    store_.sync();
    MSComm1->setPortOpen(false);
    hamlib_->close();
    restored_ = false;
}

void RadioControl::tune(int32_t hz) {
    ensureRestored();
    if (isHamlib(currentRadio_)) {
        if (hamlib_->wanted())
            hamlib_->tune(hz, hamlib.setModeUsb);
        return;
    }
    sendFrequency(*MSComm1, currentRadio_, hz, ourRadioAddress);
}

void RadioControl::sendKachinaBandwidth(int16_t hz) {
    setKachinaBandwidth(*MSComm1, hz);
}

void RadioControl::sendKachinaVolume(int16_t gain) {
    setKachinaVolume(*MSComm1, gain);
}

void RadioControl::warn(const QString& text) {
    if (userActing_ && warningHook_) {
        warningHook_(text);
        return;
    }
    emit message(text, 0);
    if (!userActing_)
        emit failed(text);
}

void RadioControl::reportAddressAboveFF() {
    emit message(QStringLiteral("The Icom radio address \"%1\" is above FF (hexadecimal) and "
                                "fits in no address byte: nothing is sent to the radio until "
                                "a valid address is set in Radio Setup.")
                     .arg(ourRadioAddress),
                 0);
}

} // namespace beacons
