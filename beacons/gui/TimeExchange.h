#pragma once
// One exchange with a time server by the Time Protocol over TCP: connect, send
// nothing, collect every byte until the server closes the connection, and measure
// how long the connection was open. The evaluation of the bytes is done elsewhere
// (evaluateTimeReply); this class only owns the socket.
//
// There is no time-out: a server that never answers or never closes leaves the
// exchange waiting until the next start() or drop(), which discard it entirely, so a
// late byte or close of the old connection can never reach the new exchange.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace beacons {

class TimeExchange : public QObject {
    Q_OBJECT
public:
    // The Time Protocol's well-known TCP port.
    static constexpr quint16 kTimePort = 37;
    // A valid reply is 4 bytes; anything longer is invalid whatever follows, so no more
    // than this many bytes are kept however much a server sends.
    static constexpr int kMaxKeptBytes = 5;

    enum class State { Idle, Connecting, Connected };

    // port: TCP port of the time service, 1 to 65535 (37 outside tests).
    explicit TimeExchange(quint16 port = kTimePort, QObject* parent = nullptr);
    ~TimeExchange() override;

    // Drops any exchange in progress, empties the receive buffer and connects to
    // `host` (name or address). Returns at once; the outcome arrives as replyComplete
    // when the server closes. A host that cannot be resolved or reached ends the
    // exchange without a signal.
    void start(const QString& host);
    // Drops the exchange in progress, if any, without a signal.
    void drop();

    State state() const;
    quint16 port() const { return port_; }

signals:
    // The connection to the server is established.
    void connected();
    // The server has closed the connection. reply: the bytes received, in arrival
    // order (at most kMaxKeptBytes); transferDelaySeconds: half the time the
    // connection was open, in seconds.
    void replyComplete(const QByteArray& reply, float transferDelaySeconds);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void keep(const QByteArray& bytes);

    quint16 port_;
    // The socket of the exchange in progress; a new one for every exchange.
    QTcpSocket* Winsock1 = nullptr;
    QByteArray received_;
    QElapsedTimer connectedFor_;
};

} // namespace beacons
