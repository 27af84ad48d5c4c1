#include "SerialPortLink.h"

#include <QSerialPort>
#include <QTimer>

namespace beacons {

SerialPortLink::SerialPortLink(const SettingsStore& store)
    : store_(store), port_(std::make_unique<QSerialPort>()) {
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, port_.get(),
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

SerialPortLink::~SerialPortLink() {
    // Only the serial layer's own signals could reach back into a half-destroyed link.
    QObject::disconnect(port_.get(), nullptr, nullptr, nullptr);
    close();
}

bool SerialPortLink::PortOpen() const {
    return port_->isOpen() && !failed_;
}

bool SerialPortLink::setPortOpen(bool open) {
    if (!open) {
        close();
        return true;
    }
    if (PortOpen())
        return true;
    if (failed_)
        closeAfterFailure();
    return this->open();
}

bool SerialPortLink::open() {
    const int16_t port = CommPort();
    if (port < 1) {
        setErrorText(QStringLiteral("The port OFF cannot be opened. Choose one of COM1 to "
                                    "COM10 and press Go."));
        return false;
    }
    const std::optional<LineSettings> line = parseLineSettings(Settings());
    if (!line) {
        setErrorText(Settings().trimmed().isEmpty()
                         ? describe(QStringLiteral("no baud rate is chosen."))
                         : describe(QStringLiteral("the line settings \"%1\" are not valid; "
                                                   "they read like 9600,N,8,1.")
                                        .arg(Settings())));
        return false;
    }
    port_->setPortName(portDeviceName(store_, port));
    port_->setBaudRate(line->baudRate);
    port_->setParity(line->parity);
    port_->setDataBits(line->dataBits);
    port_->setStopBits(line->stopBits);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->clearError();
    if (!port_->open(QIODevice::WriteOnly)) {
        setErrorText(describe(port_->errorString()));
        port_->clearError();
        return false;
    }
    failed_ = false;
    // The kernel raises both lines as the device opens; lower them straight away. A line
    // that the device cannot drive (a pseudo-terminal has none) is no reason to fail.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    port_->clearError();
    setErrorText(QString());
    return true;
}

void SerialPortLink::close() {
    if (!port_->isOpen())
        return;
    if (!failed_)
        port_->flush(); // QIODevice::close drops what is still buffered
    port_->close();
    port_->clearError();
    failed_ = false;
}

void SerialPortLink::Output(const QByteArray& bytes) {
    if (!PortOpen())
        return;
    port_->write(bytes);
    // Hands the bytes to the driver now, so that a command is complete when the call
    // returns and a close right after loses nothing.
    port_->flush();
    if (failed_)
        closeAfterFailure();
}

void SerialPortLink::onPortError(QSerialPort::SerialPortError error) {
    if (failed_ || !port_->isOpen())
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::WriteError)
        return;
    failed_ = true;
    failure_ = port_->errorString();
    // Closing inside the serial layer's own signal is not safe; the port reads as closed
    // from now on and is closed once control is back in the event loop or in Output.
    QTimer::singleShot(0, port_.get(), [this] {
        if (failed_)
            closeAfterFailure();
    });
}

void SerialPortLink::closeAfterFailure() {
    port_->close();
    port_->clearError();
    failed_ = false;
    reportLost(describe(failure_));
}

QString SerialPortLink::describe(const QString& reason) const {
    const QString device = portDeviceName(store_, CommPort());
    return QStringLiteral("COM%1 (%2): %3").arg(CommPort()).arg(device, reason);
}

} // namespace beacons
