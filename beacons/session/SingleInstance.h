#pragma once
// One window of the program per user session. The first start holds an
// advisory lock (flock) on a file in the user's runtime folder for as long as
// it runs; the kernel lets go of it however the process ends, so a copy that
// was killed leaves nothing that blocks the next start. Beside it the first
// start listens on a local socket, on which a later start asks it to bring
// its window to the front before that later start ends.
//
// Files, in the folder given (the per-user runtime folder, e.g.
// /run/user/1000):
//   Beacons.lock    the lock; its content is the holder's process id, for people
//   Beacons.socket  the local socket
// Conversation on the socket, one line each way in ASCII: the later start
// sends "raise\n", the running one answers "raised\n" once it has asked the
// window system to show its window in front.

#include <QObject>
#include <QString>

class QLocalServer;

namespace beacons {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the socket go (created when missing).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        First,   // no other copy runs: this one holds the lock and listens
        Running, // another copy holds the lock
        Unsure,  // the folder cannot be used: nothing is known, and nothing held
    };
    // Takes the lock when it is free and starts listening; error() says why
    // when the answer is Unsure.
    Claim claim();

    // A later start: asks the running copy to bring its window to the front
    // and waits up to timeoutMs (ms, 0 and up) for its answer. True when it
    // answered.
    bool askRunningToRaise(int timeoutMs);

    QString error() const { return error_; }
    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later start asked for the window to come to the front.
    void raiseRequested();

private:
    void answer();

    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    QString error_;
};

} // namespace beacons
