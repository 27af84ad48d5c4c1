#pragma once
// Hamlib's own network daemons for tests and measurements: rigctld or rotctld with the
// dummy device (model 1) on a free loopback port that the test chooses, started and killed
// by the test, and queries through Hamlib's command-line clients (rigctl -m 2, rotctl -m 2).

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace beacons::test {

// A loopback port nothing listens on at the moment of asking.
inline quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

class HamlibDaemon {
public:
    static constexpr int kStartDeadlineMs = 5000;
    static constexpr int kQueryDeadlineMs = 5000;

    // program: "rigctld" or "rotctld"; its client is the name without the final "d".
    explicit HamlibDaemon(QString program, quint16 port = 0)
        : program_(std::move(program)), port_(port ? port : freeLoopbackPort()) {}
    ~HamlibDaemon() { kill(); }

    static bool installed(const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }

    // Starts the daemon with the dummy device and waits until it takes connections.
    bool start() {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program_,
                       {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(port_)});
        if (!process_.waitForStarted(kStartDeadlineMs))
            return false;
        QDeadlineTimer deadline(kStartDeadlineMs);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Ends the daemon at once, as a crash or a pulled plug would.
    void kill() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(kStartDeadlineMs);
    }

    // Stops the daemon where it stands (SIGSTOP), as a device that no longer answers: its
    // port still takes connections and requests, and no answer comes. resume() lets it go
    // on (SIGCONT).
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    quint16 port() const { return port_; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

    // Runs the client (rigctl or rotctl) against the daemon with one command, e.g. "f";
    // its standard output, or an empty text when it failed.
    QString query(const QStringList& command) const {
        QString output;
        run(command, &output);
        return output;
    }

    // Runs the client with one command, e.g. {"M", "LSB", "0"}; whether it succeeded.
    bool run(const QStringList& command, QString* output = nullptr) const {
        QProcess client;
        client.start(program_.chopped(1), QStringList{QStringLiteral("-m"), QStringLiteral("2"),
                                                      QStringLiteral("-r"), address()} +
                                              command);
        if (!client.waitForFinished(kQueryDeadlineMs) ||
            client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            return false;
        if (output)
            *output = QString::fromLocal8Bit(client.readAllStandardOutput());
        return true;
    }

private:
    void signal(int number) {
        if (process_.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(process_.processId()), number);
    }

    QString program_;
    quint16 port_;
    QProcess process_;
};

} // namespace beacons::test
