#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace beacons {

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
    if (lockFd_ >= 0)
        ::close(lockFd_); // lets go of the lock; the file stays, harmless
}

QString SingleInstance::lockPath() const {
    return QDir(folder_).filePath(QStringLiteral("Beacons.lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(QStringLiteral("Beacons.socket"));
}

SingleInstance::Claim SingleInstance::claim() {
    if (lockFd_ >= 0)
        return Claim::First;
    if (!QDir().mkpath(folder_)) {
        error_ = QStringLiteral("the folder %1 cannot be made").arg(folder_);
        return Claim::Unsure;
    }
    // Close-on-exec: a helper process the program starts (the browser engine's,
    // a radio daemon) must not inherit the lock and keep it after the program ends.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("%1: %2").arg(lockPath(), systemError());
        return Claim::Unsure;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        error_ = held ? QString() : QStringLiteral("%1: %2").arg(lockPath(), systemError());
        ::close(fd);
        return held ? Claim::Running : Claim::Unsure;
    }
    lockFd_ = fd;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }

    // A socket file left by a copy that was killed answers no one: with the
    // lock held it can only be such a leftover.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath()))
        error_ = QStringLiteral("%1: %2").arg(socketPath(), server_->errorString());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return Claim::First;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kRaise.size())
                    socket->abort(); // not one of ours
                return;
            }
            if (socket->readLine() == kRaise) {
                emit raiseRequested();
                socket->write(kRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askRunningToRaise(int timeoutMs) {
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    auto left = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(left()))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(left()))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(left()))
            return false;
    }
    return socket.readLine() == kRaised;
}

} // namespace beacons
