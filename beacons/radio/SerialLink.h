#pragma once
// The write-only serial link to the receiver. The radio setup dialog owns the one link,
// sets its port number and line settings, and opens and closes it; the command senders
// ask whether it is open and write byte strings to it. Nothing is ever read from the radio.

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace beacons {

class SettingsStore;

// One command as the byte strings it is written in, one element per write, in order.
// The write boundaries are part of each make's format: the bytes of successive writes
// follow each other on the wire with nothing in between.
using CommandWrites = QList<QByteArray>;

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Port number: 0 "OFF" (cannot be opened), 1 to 10 for "COM1" to "COM10". Takes
    // effect at the next open; after a successful open it is the number of the open port.
    int16_t CommPort() const { return commPort_; }
    void setCommPort(int16_t port) { commPort_ = port; }

    // Line settings text "speed,parity,data bits,stop bits", e.g. "9600,N,8,1".
    // Read when the port is opened; see parseLineSettings.
    const QString& Settings() const { return settings_; }
    void setSettings(const QString& settings) { settings_ = settings; }

    virtual bool PortOpen() const = 0;
    // Opens (true) or closes (false) the port. Returns false when that fails; the port is
    // then closed and errorText() says why in the serial layer's words.
    virtual bool setPortOpen(bool open) = 0;
    // Sends the bytes (each 0 to 255) after those of earlier writes. Dropped without a
    // word while the port is closed; no reply is awaited.
    virtual void Output(const QByteArray& bytes) = 0;

    // Why the last open or close failed, or why the link closed itself.
    const QString& errorText() const { return errorText_; }

    // Called when an open link fails under way (device unplugged, other end gone): the
    // link has closed itself and every later write is dropped until it is opened again.
    // The handler receives the error text and may be called from inside Output.
    void setLostHandler(std::function<void(const QString&)> handler) {
        lostHandler_ = std::move(handler);
    }

protected:
    void setErrorText(const QString& text) { errorText_ = text; }
    void reportLost(const QString& text) {
        errorText_ = text;
        if (lostHandler_)
            lostHandler_(text);
    }

private:
    int16_t commPort_ = 0;
    QString settings_;
    QString errorText_;
    std::function<void(const QString&)> lostHandler_;
};

// Writes every string of a command in order (nothing when the port is closed).
void writeAll(SerialLink& link, const CommandWrites& writes);

// Line settings of a serial port.
struct LineSettings {
    qint32 baudRate = 0; // bits per second, above 0
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Parses "speed,parity,data bits,stop bits": a whole speed above 0; parity N, E, O, M or S
// (none, even, odd, mark, space; either case); data bits 5 to 8; stop bits 1, 1.5 or 2.
// Blanks around the fields are ignored. Anything else, the empty text included, gives
// no value.
std::optional<LineSettings> parseLineSettings(const QString& text);

// The device that port number n (1 to 10) stands for: the value of key "COMn" in section
// "Ports" of the settings store when it is present and not blank (keys match without
// regard to case), otherwise defaultPortDevice(n). Empty for a port number below 1.
QString portDeviceName(const SettingsStore& store, int16_t port);

// The device of port number n when section "Ports" does not name one: "/dev/ttyUSBn-1"
// (COM1 is the first USB serial adapter, /dev/ttyUSB0), "COMn" on Windows. Empty for a
// port number below 1.
QString defaultPortDevice(int16_t port);

} // namespace beacons
