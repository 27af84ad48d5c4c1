#pragma once
// Stores live reports without holding up the user interface or the scan: the
// recorder owns a thread of its own with its own database connection, and
// record() only hands the report over. What goes wrong there (a damaged file
// set aside, a full disk) comes back as signals on the recorder's thread.

#include "Clock.h"
#include "SlotReport.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace beacons {

class HistoryWriter;

class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // databasePath: the history file (its folder is created when missing);
    // clock: names damaged files (null: the system clock), must outlive the recorder.
    explicit HistoryRecorder(QString databasePath, const Clock* clock = nullptr,
                             QObject* parent = nullptr);
    // Stores what was handed over, then ends the thread.
    ~HistoryRecorder() override;

    // Hands a report over to the recorder's thread and returns at once.
    void record(const SlotReport& report);

    // Blocks until every report handed over so far has been stored or counted,
    // and delivers the signals they caused (close-down, tests).
    void waitUntilWritten();

    // Reports that could not be stored since the recorder was made.
    int notStored() const { return notStored_.load(); }
    const QString& databasePath() const { return databasePath_; }

signals:
    // Something the user should know, said once per trouble (a damaged file set
    // aside, storing failing).
    void warning(const QString& text);
    // The number of reports not stored so far, each time it grows.
    void notStoredChanged(int count);
    // A damaged file was kept as keptAs and a new history started: views re-read.
    void historyReplaced(const QString& keptAs);

private:
    QString databasePath_;
    const Clock* clock_;
    QThread thread_;
    QObject* worker_;                       // lives in thread_; runs the writer
    std::unique_ptr<HistoryWriter> writer_; // made, used and destroyed in thread_
    std::atomic<int> notStored_{0};
};

} // namespace beacons
