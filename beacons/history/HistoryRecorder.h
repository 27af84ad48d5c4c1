#pragma once
// Stores live reports without holding up the user interface or the scan: the
// recorder owns a thread of its own with its own database connection, and
// record() only hands the report over. What goes wrong there (a damaged file
// set aside, a full disk) comes back as signals on the recorder's thread.
// Reports that wait for another program's lock on the database (HistoryWriter)
// are tried again every Options::retryMs until they are stored.

#include "Clock.h"
#include "HistoryWriter.h"
#include "SlotReport.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace beacons {

class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    struct Options {
        HistoryWriter::Options writer;
        // Pause between attempts to store reports waiting for a lock (ms, 1 and up).
        int retryMs = 1000;
    };

    // databasePath: the history file (its folder is created when missing);
    // clock: names damaged files and times trouble (null: the system clock),
    // must outlive the recorder.
    explicit HistoryRecorder(QString databasePath, const Clock* clock = nullptr,
                             QObject* parent = nullptr);
    HistoryRecorder(QString databasePath, const Clock* clock, Options options,
                    QObject* parent = nullptr);
    // Stores what was handed over, then ends the thread. Reports still waiting
    // for a lock get one more attempt (up to the busy timeout); the rest are
    // counted as not stored.
    ~HistoryRecorder() override;

    // Hands a report over to the recorder's thread and returns at once.
    void record(const SlotReport& report);

    // From the next report on: marks this station's received reports as
    // waiting for the sharing broker (on) or not, and calls afterStored (on
    // the recorder's thread; may be empty) each time reports have been stored.
    void setSharing(bool on, std::function<void()> afterStored = {});

    // Blocks until every report handed over so far has been stored, counted as
    // not stored or left waiting for a lock, and delivers the signals they
    // caused (close-down, tests).
    void waitUntilWritten();

    // Reports that could not be stored since the recorder was made.
    int notStored() const { return notStored_.load(); }
    // Reports waiting for another program's lock on the database.
    int waiting() const { return waiting_.load(); }
    const QString& databasePath() const { return databasePath_; }

signals:
    // Something the user should know, said once per trouble (a damaged file set
    // aside, storing failing).
    void warning(const QString& text);
    // The number of reports not stored so far, each time it grows.
    void notStoredChanged(int count);
    // A damaged file was kept as keptAs and a new history started: views re-read.
    void historyReplaced(const QString& keptAs);
    // The number of reports waiting for another program's lock, each time it changes.
    void waitingChanged(int count);

private:
    // In thread_: the writer, made on first use.
    HistoryWriter& writer();
    // In thread_: tries the waiting reports again after retryMs while any wait.
    void retryWhileWaiting();

    QString databasePath_;
    const Clock* clock_;
    Options options_;
    QThread thread_;
    QObject* worker_;                       // lives in thread_; runs the writer
    QTimer* retry_ = nullptr;               // made, used and destroyed in thread_
    std::unique_ptr<HistoryWriter> writer_; // made, used and destroyed in thread_
    std::function<void()> afterStored_;     // set and called in thread_
    std::atomic<int> notStored_{0};
    std::atomic<int> waiting_{0};
};

} // namespace beacons
