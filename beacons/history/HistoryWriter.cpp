#include "HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstdio>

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

namespace {

// Renames without ever opening the file: QFile::rename falls back to copying,
// and a descriptor opened and closed on a database drops this process's locks
// on it (SqliteHistoryStore.cpp).
bool renameFile(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString setDamagedFileAside(const QString& databasePath, int64_t utcSeconds, QString* error) {
    const QString aside = damagedFileName(databasePath, utcSeconds);
    if (!renameFile(databasePath, aside)) {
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
            renameFile(databasePath + suffix, aside + suffix);
    }
    return aside;
}

HistoryWriter::HistoryWriter(QString databasePath, const Clock* clock, Listener listener)
    : HistoryWriter(std::move(databasePath), clock, std::move(listener), Options{}) {}

HistoryWriter::HistoryWriter(QString databasePath, const Clock* clock, Listener listener,
                             Options options)
    : store_(std::move(databasePath), SqliteHistoryStore::Access::Write, options.busyTimeoutMs),
      clock_(clock ? clock : &systemClock_), listener_(std::move(listener)), options_(options) {}

bool HistoryWriter::write(const SlotReport& report) {
    waiting_.push_back(report);
    const int over = waiting() - std::max(1, options_.maxWaiting);
    if (over > 0) {
        waiting_.erase(waiting_.begin(), waiting_.begin() + over);
        notStored(StoreResult{StoreOutcome::Unwritable,
                              QStringLiteral("another program has kept the history locked so "
                                             "long that the oldest reports waiting were given up")},
                  over);
    }
    return storeWaiting();
}

bool HistoryWriter::storeWaiting() {
    while (!waiting_.empty()) {
        const SlotReport& report = waiting_.front();
        StoreResult result = store_.add(report);
        if (result.outcome == StoreOutcome::Damaged)
            result = setAsideAndRetry(report, result.error);
        if (result.outcome == StoreOutcome::Busy)
            break; // the lock holder will let go: this report and the rest wait
        if (result.ok())
            stored();
        else
            notStored(result);
        waiting_.pop_front();
    }
    waitingChanged();
    return waiting_.empty();
}

void HistoryWriter::dropWaiting() {
    if (waiting_.empty())
        return;
    const int count = waiting();
    waiting_.clear();
    qWarning("history: %d reports were still waiting for another program's lock on %s and are "
             "not stored",
             count, qPrintable(QDir::toNativeSeparators(store_.path())));
    notStored(StoreResult{StoreOutcome::Busy,
                          QStringLiteral("another program still held the history locked")},
              count);
    waitingChanged();
}

StoreResult HistoryWriter::setAsideAndRetry(const SlotReport& report, const QString& why) {
    store_.close();
    QString error;
    const QString aside = setDamagedFileAside(store_.path(), nowUtc(), &error);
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

void HistoryWriter::stored() {
    if (troubled_ && nowUtc() - lastFailureUtc_ >= options_.settleSeconds)
        troubled_ = false;
}

void HistoryWriter::notStored(const StoreResult& result, int count) {
    // Next time the file is opened afresh: the folder may have become writable,
    // or the disk have room again.
    store_.close();
    notStored_ += count;
    if (listener_.notStoredChanged)
        listener_.notStoredChanged(notStored_);
    if (result.outcome == StoreOutcome::Invalid) {
        qWarning("history: %s", qPrintable(result.error));
        return;
    }
    lastFailureUtc_ = nowUtc();
    if (troubled_)
        return;
    troubled_ = true;
    if (result.outcome == StoreOutcome::NewerVersion)
        warn(QStringLiteral("The history database cannot be used: %1. It is left exactly as it "
                            "is. Monitoring goes on without storing reports (the status strip "
                            "counts them); to keep them, run the newer Beacons, or move the file "
                            "away to start a new history.")
                 .arg(result.error));
    else
        warn(QStringLiteral("Reports cannot be stored in the history: %1. Monitoring goes on; "
                            "the reports not stored are counted, and storing resumes when the "
                            "history can be written again.")
                 .arg(result.error));
}

void HistoryWriter::waitingChanged() const {
    if (listener_.waitingChanged && waiting() != reportedWaiting_) {
        reportedWaiting_ = waiting();
        listener_.waitingChanged(reportedWaiting_);
    }
}

void HistoryWriter::warn(const QString& text) const {
    if (listener_.warning)
        listener_.warning(text);
}

int64_t HistoryWriter::nowUtc() const {
    return clock_->now().toSecsSinceEpoch();
}

} // namespace beacons
