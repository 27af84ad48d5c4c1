#pragma once
// Hamlib's own network daemons for tests and measurements: rigctld or rotctld with the
// dummy device (model 1) on a free loopback port that the test chooses, started and killed
// by the test, and queries through Hamlib's command-line clients (rigctl -m 2, rotctl -m 2).

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // Starts the daemon with the dummy device and waits until it takes connections. It is
    // started with posix_spawn rather than QProcess, whose clone() ThreadSanitizer's
    // run-time (clang 14) cannot follow.
    bool start() {
        if (pid_ > 0)
            return false;
        const QByteArray path = QFile::encodeName(QStandardPaths::findExecutable(program_));
        if (path.isEmpty())
            return false;
        const QByteArray port = QByteArray::number(port_);
        const char* argv[] = {path.constData(), "-m",   "1", "-T", "127.0.0.1", "-t",
                              port.constData(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return false;
        pid_ = pid;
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
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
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
        if (pid_ > 0)
            ::kill(pid_, number);
    }

    QString program_;
    quint16 port_;
    pid_t pid_ = -1;
};

} // namespace beacons::test
