#include "TimeExchange.h"

#include <QTcpSocket>

namespace beacons {

TimeExchange::TimeExchange(quint16 port, QObject* parent) : QObject(parent), port_(port) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &TimeExchange::onTimeout);
}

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
    // Queued: the socket may report an error from within connectToHost, and the caller
    // learns the outcome only after start() has returned. A queued report still
    // arrives after its socket was dropped, so it carries the exchange it belongs to.
    const quint64 exchange = ++exchangeCount_;
    connect(
        Winsock1, &QTcpSocket::errorOccurred, this,
        [this, exchange] {
            if (exchange == exchangeCount_)
                onError();
        },
        Qt::QueuedConnection);
    timeout_.start(timeoutMs_);
    // Only ever read: the server speaks first and last.
    Winsock1->connectToHost(host.trimmed(), port_, QIODevice::ReadOnly);
}

void TimeExchange::drop() {
    if (!Winsock1)
        return;
    timeout_.stop();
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
    // An error on an established connection is followed by its close, handled there.
    if (!Winsock1 || Winsock1->state() == QAbstractSocket::ConnectedState ||
        connectedFor_.isValid())
        return;
    switch (Winsock1->error()) {
    case QAbstractSocket::HostNotFoundError:
        fail(Failure::HostNotFound, Winsock1->errorString());
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(Failure::Refused, Winsock1->errorString());
        break;
    default:
        fail(Failure::Other, Winsock1->errorString());
        break;
    }
}

void TimeExchange::onTimeout() {
    if (Winsock1)
        fail(Failure::TimedOut, QString());
}

void TimeExchange::fail(Failure failure, const QString& detail) {
    drop();
    emit failed(failure, detail);
}

} // namespace beacons
