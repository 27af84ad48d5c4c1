#include "HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace beacons {

QString damagedFileName(const QString& databasePath, int64_t utcSeconds) {
    const QString stamp = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC)
                              .toString(QStringLiteral("yyyyMMddTHHmmss"));
    const QString base = QStringLiteral("%1.damaged-%2").arg(databasePath, stamp);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")) ||
                    QFileInfo::exists(name + QStringLiteral("-shm"));
         ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    return name;
}

QString setDamagedFileAside(const QString& databasePath, int64_t utcSeconds, QString* error) {
    const QString aside = damagedFileName(databasePath, utcSeconds);
    if (!QFile::rename(databasePath, aside)) {
        if (error)
            *error =
                QStringLiteral("%1 could not be renamed to %2")
                    .arg(QDir::toNativeSeparators(databasePath), QDir::toNativeSeparators(aside));
        return QString();
    }
    // The journal files go with it under matching names, so that SQLite would
    // pair them again if someone opens the kept file to rescue what it holds.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (QFileInfo::exists(databasePath + suffix))
            QFile::rename(databasePath + suffix, aside + suffix);
    }
    return aside;
}

HistoryWriter::HistoryWriter(QString databasePath, const Clock* clock, Listener listener)
    : store_(std::move(databasePath), SqliteHistoryStore::Access::Write),
      clock_(clock ? clock : &systemClock_), listener_(std::move(listener)) {}

bool HistoryWriter::write(const SlotReport& report) {
    StoreResult result = store_.add(report);
    if (result.outcome == StoreOutcome::Damaged)
        result = setAsideAndRetry(report, result.error);
    if (result.ok()) {
        troubled_ = false;
        return true;
    }
    notStored(result);
    return false;
}

StoreResult HistoryWriter::setAsideAndRetry(const SlotReport& report, const QString& why) {
    store_.close();
    QString error;
    const QString aside =
        setDamagedFileAside(store_.path(), clock_->now().toSecsSinceEpoch(), &error);
    if (aside.isEmpty())
        return StoreResult{
            StoreOutcome::Unwritable,
            QStringLiteral("the damaged history (%1) could not be set aside: %2").arg(why, error)};
    warn(QStringLiteral("The history database could not be used: %1. It was kept as %2 and a "
                        "new history was started.")
             .arg(why, QDir::toNativeSeparators(aside)));
    if (listener_.setAside)
        listener_.setAside(aside);
    return store_.add(report);
}

void HistoryWriter::notStored(const StoreResult& result) {
    // Next time the file is opened afresh: the folder may have become writable,
    // or the disk have room again.
    store_.close();
    ++notStored_;
    if (listener_.notStoredChanged)
        listener_.notStoredChanged(notStored_);
    if (result.outcome == StoreOutcome::Invalid) {
        qWarning("history: %s", qPrintable(result.error));
        return;
    }
    if (!troubled_) {
        troubled_ = true;
        warn(QStringLiteral("Reports cannot be stored in the history: %1. Monitoring goes on; "
                            "the reports not stored are counted, and storing resumes when the "
                            "history can be written again.")
                 .arg(result.error));
    }
}

void HistoryWriter::warn(const QString& text) const {
    if (listener_.warning)
        listener_.warning(text);
}

} // namespace beacons
