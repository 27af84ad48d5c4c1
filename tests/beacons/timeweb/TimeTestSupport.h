#pragma once
// Fakes and loopback servers for the time dialog's tests. Nothing here sets the
// machine's clock, and every server listens on 127.0.0.1 only.

#include "ClockSetter.h"

#include <QByteArray>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace timeweb {

// Records every time handed over and answers at once.
class RecordingClockSetter : public beacons::ClockSetter {
public:
    void setSystemTime(const beacons::SystemTimeRecord& utc, Done done) override {
        requests.push_back(utc);
        done(accept, accept ? QString() : refusal);
    }
    bool accept = true;
    QString refusal = QStringLiteral("permission denied");
    std::vector<beacons::SystemTimeRecord> requests;
};

struct ShownMessage {
    QMessageBox::Icon icon;
    QString text;
    QString title;
};

// One step of a scripted server's answer, run on every accepted connection.
struct ServerStep {
    QByteArray bytes; // written after the pause
    int pauseMs = 0;  // since the previous step
    bool close = false;
};

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A time server on loopback that plays a script to each client: the first script to
// the first client, the second to the second, and so on; the last script to all later
// clients.
class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(std::vector<ServerStep> script) : scripts_{std::move(script)} {
        start();
    }
    explicit ScriptedServer(std::vector<std::vector<ServerStep>> scripts)
        : scripts_(std::move(scripts)) {
        start();
    }
    quint16 port() const { return server_.serverPort(); }
    int connections = 0;
    // Connections the client closed (or dropped) before the script closed them.
    int closedByClient = 0;
    QList<QPointer<QTcpSocket>> sockets;

private:
    void start() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    void accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            const auto& script = scripts_[std::min<size_t>(connections, scripts_.size() - 1)];
            ++connections;
            sockets << s;
            auto closedByScript = std::make_shared<bool>(false);
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, closedByScript] {
                if (!*closedByScript)
                    ++closedByClient;
            });
            int at = 0;
            for (const ServerStep& step : script) {
                at += step.pauseMs;
                QTimer::singleShot(at, s, [s, step, closedByScript] {
                    if (!step.bytes.isEmpty()) {
                        s->write(step.bytes);
                        s->flush();
                    }
                    if (step.close) {
                        *closedByScript = true;
                        s->disconnectFromHost();
                    }
                });
            }
        }
    }

    QTcpServer server_;
    std::vector<std::vector<ServerStep>> scripts_;
};

// A loopback port on which nothing listens.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace timeweb
