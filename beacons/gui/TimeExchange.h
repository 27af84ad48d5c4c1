#pragma once
// One exchange with a time server by the Time Protocol over TCP: connect, send
// nothing, collect every byte until the server closes the connection, and measure
// how long the connection was open. The evaluation of the bytes is done elsewhere
// (evaluateTimeReply); this class only owns the socket.
//
// Every exchange ends in exactly one signal: replyComplete when the server closes,
// or failed when the host is not found, refuses, cannot be reached, or has not
// closed within the time-out (10 s from the start). start() and drop() discard the
// exchange in progress entirely, so a late byte or close of an old connection can
// never reach the new exchange.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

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
    // Time from start() to the server's close after which the exchange is given up.
    static constexpr int kDefaultTimeoutMs = 10000;

    enum class State { Idle, Connecting, Connected };
    enum class Failure {
        HostNotFound, // the name does not resolve
        Refused,      // nothing listens on the port
        TimedOut,     // no close within the time-out
        Other,        // unreachable network and the like; the detail says which
    };

    // port: TCP port of the time service, 1 to 65535 (37 outside tests).
    explicit TimeExchange(quint16 port = kTimePort, QObject* parent = nullptr);
    ~TimeExchange() override;

    // Drops any exchange in progress, empties the receive buffer and connects to
    // `host` (name or address). Returns at once; the outcome arrives later as
    // replyComplete or failed, never from within this call.
    void start(const QString& host);
    // Drops the exchange in progress, if any, without a signal.
    void drop();

    State state() const;
    quint16 port() const { return port_; }
    // TCP port of the time service, 1 to 65535; applies from the next start().
    void setPort(quint16 port) { port_ = port; }
    // Time-out in milliseconds (1 or more); applies from the next start().
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }

signals:
    // The connection to the server is established.
    void connected();
    // The server has closed the connection. reply: the bytes received, in arrival
    // order (at most kMaxKeptBytes); transferDelaySeconds: half the time the
    // connection was open, in seconds.
    void replyComplete(const QByteArray& reply, float transferDelaySeconds);
    // The exchange ended without a reply. detail: the system's description of the
    // error, for Failure::Other.
    void failed(TimeExchange::Failure failure, const QString& detail);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void onTimeout();
    void fail(Failure failure, const QString& detail);
    void keep(const QByteArray& bytes);

    quint16 port_;
    // The socket of the exchange in progress; a new one for every exchange.
    QTcpSocket* Winsock1 = nullptr;
    QByteArray received_;
    QElapsedTimer connectedFor_;
    QTimer timeout_;
    quint64 exchangeCount_ = 0;
    int timeoutMs_ = kDefaultTimeoutMs;
};

} // namespace beacons
