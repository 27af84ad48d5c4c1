#pragma once
// The serial link on a real port (QSerialPort). Port number n is opened as the device
// that portDeviceName gives for it, write-only, with the parsed line settings, no
// handshaking, and the modem control lines DTR and RTS both held low: interfaces that
// key the transmitter on either line then stay on receive, at the cost of interfaces that
// draw their power from those lines (they need their own supply).
//
// A write error or a vanished device closes the port at once and reports it through the
// lost handler; later writes are dropped until the port is opened again.

#include "SerialLink.h"

#include <memory>

class QSerialPort;

namespace beacons {

class SerialPortLink : public SerialLink {
public:
    // The store supplies the "Ports" section for portDeviceName; it must outlive the link.
    explicit SerialPortLink(const SettingsStore& store);
    ~SerialPortLink() override;

    bool PortOpen() const override;
    bool setPortOpen(bool open) override;
    void Output(const QByteArray& bytes) override;

private:
    bool open();
    void close();
    void onPortError(QSerialPort::SerialPortError error);
    void closeAfterFailure();
    QString describe(const QString& reason) const;

    const SettingsStore& store_;
    std::unique_ptr<QSerialPort> port_;
    // Set when the open port reported a write or resource error; the port is closed at the
    // next chance and reads as closed until then.
    bool failed_ = false;
    QString failure_;
};

} // namespace beacons
