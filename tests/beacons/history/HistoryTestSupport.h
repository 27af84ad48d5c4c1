#pragma once
// Reports, folders and file systems for the history tests.

#include "SlotReport.h"
#include "UtcText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/mount.h>

#ifndef BEACONS_GUI_TEST_MAIN // the widget tests' main header prints Qt's texts already
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
#endif

namespace beacons::test {

inline int64_t utc(const char* text) {
    const UtcParseResult r = parseUtc(QString::fromLatin1(text));
    EXPECT_TRUE(r.ok) << text;
    return r.seconds;
}

// A report of beacon on band heard down to `level` (-1 none, 0 100 W .. 3 0.1 W)
// with SNRs falling 10 dB a dash from snr100.
inline SlotReport heardReport(int64_t slotStart, int band, int beacon, int level, double snr100,
                              ReportSource source = ReportSource::SoundCard) {
    SlotReport r;
    r.slotStartUtc = slotStart;
    r.band = band;
    r.beacon = beacon;
    r.source = source;
    if (level >= 0) {
        r.frequencyHz = 800.0;
        r.offsetMs = 20.0;
        r.snrCallDb = snr100 + 1.0;
    }
    for (int d = 0; d < kDashCount; ++d) {
        r.heard[size_t(d)] = d <= level;
        if (d <= level)
            r.snrDashDb[size_t(d)] = snr100 - 10.0 * d;
    }
    return r;
}

// The beacon on the air in the slot starting at t on band.
inline int beaconAt(int64_t t, int band) {
    return (int((t / 10) % 18) + 17 * band) % 18;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A small tmpfs mounted for the test's life at a folder of its own; mounted()
// is false where the test may not mount (no CAP_SYS_ADMIN), and why() says so.
class TmpfsMount {
public:
    explicit TmpfsMount(const QString& path, const char* options) : path_(path) {
        QDir().mkpath(path);
        mounted_ = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
        if (!mounted_)
            why_ = QStringLiteral("mount tmpfs: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    ~TmpfsMount() {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    // Makes the file system read-only or writable again; false when the kernel refuses.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr, flags, nullptr) == 0;
    }

private:
    QString path_;
    bool mounted_ = false;
    QString why_;
};

} // namespace beacons::test
