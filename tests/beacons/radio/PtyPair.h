#pragma once
// A socat process joining two pseudo-terminals, one end for the program ("radio"), one for
// the test to listen on: the program's serial link opens the radio end as a port mapped
// through section "Ports"; the test reads the bytes that arrive at the other end.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace beacons::test {

constexpr int kPtyStartDeadlineMs = 5000;
constexpr int kPtyArrivalDeadlineMs = 2000;
constexpr int kPtySilenceMs = 300; // how long "nothing arrives" is watched

// A socat process joining two pseudo-terminals, one end for the program ("radio"), one
// for the test to listen on.
class PtyPair {
public:
    PtyPair() {
        // Unique link names: the serial layer's lock file is named after the port.
        const QString stem = QFileInfo(dir_.path()).fileName();
        radioEnd_ = dir_.filePath(stem + "-radio");
        listenEnd_ = dir_.filePath(stem + "-listen");
        socat_.setStandardOutputFile(QProcess::nullDevice());
        socat_.setStandardErrorFile(QProcess::nullDevice());
        socat_.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + radioEnd_,
                               "pty,raw,echo=0,link=" + listenEnd_});
        QDeadlineTimer deadline(kPtyStartDeadlineMs);
        while (!deadline.hasExpired() &&
               !(QFileInfo::exists(radioEnd_) && QFileInfo::exists(listenEnd_)))
            QThread::msleep(20);
        if (!QFileInfo::exists(radioEnd_) || !QFileInfo::exists(listenEnd_))
            return;
        listener_ =
            ::open(QFile::encodeName(listenEnd_).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (listener_ >= 0) {
            termios raw{};
            if (::tcgetattr(listener_, &raw) == 0) {
                ::cfmakeraw(&raw);
                ::tcsetattr(listener_, TCSANOW, &raw);
            }
        }
    }

    ~PtyPair() {
        closeListener();
        stop();
    }

    bool ready() const { return listener_ >= 0; }
    const QString& radioEnd() const { return radioEnd_; }

    // Ends socat (it removes its links), so that the program's end loses its other side.
    void stop() {
        if (socat_.state() != QProcess::NotRunning) {
            socat_.terminate();
            if (!socat_.waitForFinished(kPtyStartDeadlineMs)) {
                socat_.kill();
                socat_.waitForFinished(kPtyStartDeadlineMs);
            }
        }
        closeListener();
    }

    // Bytes arriving at the listening end until `count` have come or the deadline passes.
    QByteArray read(int count, int deadlineMs = kPtyArrivalDeadlineMs) {
        QByteArray bytes;
        QDeadlineTimer deadline(deadlineMs);
        while (bytes.size() < count && !deadline.hasExpired()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(listener_, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<int>(n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        return bytes;
    }

    // Whatever arrives within the silence interval; empty when nothing does.
    QByteArray readSilence() { return read(1, kPtySilenceMs); }

private:
    void closeListener() {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }

    QTemporaryDir dir_;
    QProcess socat_;
    QString radioEnd_;
    QString listenEnd_;
    int listener_ = -1;
};

} // namespace beacons::test
