#include "OutputFile.h"

#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace beacons {

namespace {

// How often a writer waiting for a pipe's reader looks again, ms.
constexpr int kReaderPollMs = 50;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

OutputFile::OutputFile(QString path)
    : path_(std::move(path)), standardOutput_(isStandardStream(path_)) {}

OutputFile::~OutputFile() {
    cancel();
}

void OutputFile::fail(const QString& error) {
    if (!failed_)
        error_ = error;
    failed_ = true;
}

bool OutputFile::open(const std::function<void()>& waiting, const std::atomic<bool>* cancel) {
    failed_ = false;
    error_.clear();
    if (standardOutput_) {
        direct_ = std::make_unique<QFile>();
        if (!direct_->open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            fail(direct_->errorString());
            direct_.reset();
            return false;
        }
        return true;
    }
    const QByteArray name = QFile::encodeName(path_);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || S_ISREG(status.st_mode)) {
        // A regular file (or none yet) is replaced whole; through a symbolic
        // link QSaveFile replaces the target, and the link stays.
        save_ = std::make_unique<QSaveFile>(path_);
        if (!save_->open(QIODevice::WriteOnly)) {
            fail(save_->errorString());
            save_.reset();
            return false;
        }
        return true;
    }
    // Anything else is written where it is. Opening a pipe for writing would
    // block, silently, until a reader comes: the open does not wait, and the
    // waiting is said and can be cancelled.
    bool saidWaiting = false;
    int fd = -1;
    for (;;) {
        fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != ENXIO || !S_ISFIFO(status.st_mode)) {
            fail(systemError(errno));
            return false;
        }
        if (!saidWaiting && waiting)
            waiting();
        saidWaiting = true;
        if (cancel && cancel->load()) {
            fail(QStringLiteral("no program read the pipe"));
            return false;
        }
        QThread::msleep(kReaderPollMs);
    }
    // Writes wait for room in a pipe like any other write.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    direct_ = std::make_unique<QFile>();
    if (!direct_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        fail(direct_->errorString());
        ::close(fd);
        direct_.reset();
        return false;
    }
    return true;
}

bool OutputFile::write(const QByteArray& bytes) {
    if (failed_)
        return false;
    QFileDevice* device = save_ ? static_cast<QFileDevice*>(save_.get()) : direct_.get();
    if (!device) {
        fail(QStringLiteral("not open"));
        return false;
    }
    if (device->write(bytes) != bytes.size()) {
        fail(device->errorString());
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (save_) {
        if (failed_) {
            save_->cancelWriting();
            save_->commit(); // removes the temporary file
        } else if (!save_->commit()) {
            fail(save_->errorString());
        }
        save_.reset();
    } else if (direct_) {
        if (!failed_ && !direct_->flush())
            fail(direct_->errorString());
        direct_->close();
        direct_.reset();
    } else if (!failed_) {
        fail(QStringLiteral("not open"));
    }
    return !failed_;
}

void OutputFile::cancel() {
    if (save_) {
        save_->cancelWriting();
        save_->commit(); // removes the temporary file
        save_.reset();
    }
    if (direct_) {
        direct_->flush();
        direct_->close();
        direct_.reset();
    }
}

bool OutputFile::reachesStandardOutput(const QString& path) {
    if (isStandardStream(path))
        return true;
    struct stat named {};
    struct stat output {};
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           ::fstat(STDOUT_FILENO, &output) == 0 && named.st_dev == output.st_dev &&
           named.st_ino == output.st_ino;
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

std::optional<FileIdentity> streamIdentity(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace beacons
