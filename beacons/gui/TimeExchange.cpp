#include "TimeExchange.h"

#include <QTcpSocket>

namespace beacons {

TimeExchange::TimeExchange(quint16 port, QObject* parent) : QObject(parent), port_(port) {}

TimeExchange::~TimeExchange() {
    drop();
}

void TimeExchange::start(const QString& host) {
    drop();
    received_.clear();
    connectedFor_.invalidate();

    Winsock1 = new QTcpSocket(this);
    connect(Winsock1, &QTcpSocket::connected, this, &TimeExchange::onConnected);
    connect(Winsock1, &QTcpSocket::readyRead, this, &TimeExchange::onReadyRead);
    connect(Winsock1, &QTcpSocket::disconnected, this, &TimeExchange::onDisconnected);
    connect(Winsock1, &QTcpSocket::errorOccurred, this, &TimeExchange::onError);
    // Only ever read: the server speaks first and last.
    Winsock1->connectToHost(host.trimmed(), port_, QIODevice::ReadOnly);
}

void TimeExchange::drop() {
    if (!Winsock1)
        return;
    QTcpSocket* old = Winsock1;
    Winsock1 = nullptr;
    // Cut the signals first so that aborting cannot look like the server's close.
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

TimeExchange::State TimeExchange::state() const {
    if (!Winsock1)
        return State::Idle;
    switch (Winsock1->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return State::Connecting;
    case QAbstractSocket::ConnectedState:
        return State::Connected;
    default:
        return State::Idle;
    }
}

void TimeExchange::onConnected() {
    connectedFor_.start();
    emit connected();
}

void TimeExchange::onReadyRead() {
    if (Winsock1)
        keep(Winsock1->readAll());
}

void TimeExchange::keep(const QByteArray& bytes) {
    const qsizetype room = kMaxKeptBytes - received_.size();
    if (room > 0)
        received_.append(bytes.left(room));
}

void TimeExchange::onDisconnected() {
    if (!Winsock1)
        return;
    // Bytes that arrived together with the close.
    keep(Winsock1->readAll());
    // Monotonic, so a midnight or a clock step between connect and close does not matter.
    const float delay =
        connectedFor_.isValid() ? static_cast<float>(connectedFor_.nsecsElapsed() / 2.0e9) : 0.0f;
    const QByteArray reply = received_;
    drop();
    emit replyComplete(reply, delay);
}

void TimeExchange::onError() {
    // Lookup failures, refusals and unreachable networks end the exchange silently.
    // An error on an established connection is followed by its close, handled there.
    if (Winsock1 && Winsock1->state() != QAbstractSocket::ConnectedState &&
        !connectedFor_.isValid())
        drop();
}

} // namespace beacons
