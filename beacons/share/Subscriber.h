#pragma once
// Receives other stations' reports from the broker and stores them in the
// history, on threads of its own (one talks to the broker, one writes the
// file), so that neither the window nor the network waits for the disk.
//
// Every message passes readReportMessage(); what fails is dropped and counted
// by its fault, never stored. This station's own reports coming back are
// dropped too. Accepted reports wait in a queue of at most
// Options::maxQueued; while it is full (a flood faster than the disk) further
// messages are dropped and counted, so memory never grows without bound.
// Reports are stored in batches, one transaction each; copies of a report
// kept already are dropped by the history (SqliteHistoryStore::addNetwork).
// stop() stores what was queued before it returns.

#include "HistoryStore.h"
#include "ReportMessage.h"
#include "ShareSettings.h"

#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace beacons {

class Subscriber {
public:
    struct Options {
        BrokerAddress broker;
        QString topicPrefix = QStringLiteral("beacons");
        QString ownStation;   // this station's callsign: its reports are not stored again
        QString databasePath; // the history file
        int maxQueued = 50000;
        int batchMax = 5000; // reports per transaction, at most
        int connectTimeoutMs = 10000;
        int retryMinMs = 250;
        int retryMaxMs = 10000;
        // The receiving clock, s since 1970 UTC (empty: the system clock).
        std::function<int64_t()> nowUtc;
    };

    struct Status {
        bool connected = false;
        int64_t received = 0;   // messages received
        int64_t stored = 0;     // reports newly stored
        int64_t duplicates = 0; // reports kept already, dropped
        int64_t ownDropped = 0; // this station's own reports coming back
        int64_t flooded = 0;    // dropped while the queue was full
        int64_t notStored = 0;  // accepted, but the history could not take them
        std::array<int64_t, kMessageFaultCount> refused{}; // by MessageFault
        int queued = 0;
        QString lastError;
        int64_t refusedTotal() const;
    };

    explicit Subscriber(Options options);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    void start();
    // Leaves the broker, stores every report queued, ends both threads.
    void stop();
    Status status() const;

private:
    void receive();
    void storeQueued();
    bool pause(int ms);
    bool stopping() const;

    Options options_;
    std::thread receiver_;
    std::thread writer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;   // the receiver's pauses
    std::condition_variable queued_; // the writer
    bool stopping_ = false;
    bool receiverDone_ = false;
    std::deque<NetworkReport> queue_;
    Status status_;
};

} // namespace beacons
