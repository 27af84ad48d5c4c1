#pragma once
// Sends this station's reports to the broker, on a thread of its own, so that
// the window and the scan never wait for the network.
//
// Store and forward: the reports to send are those the history marks as
// waiting (SqliteHistoryStore::setShareReceived); the publisher reads them
// from the file in slot order, sends each at QoS 1 and marks it acknowledged
// when the broker says it has it. While the broker cannot be reached, reports
// keep waiting in the file and go out in order when it returns; a report sent
// but not yet acknowledged when the connection or the program ends is sent
// again later (a report may go out twice, never not at all).

#include "ReportMessage.h"
#include "ShareSettings.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace beacons {

class Publisher {
public:
    struct Options {
        BrokerAddress broker;
        ReportSender sender;
        QString topicPrefix = QStringLiteral("beacons");
        QString databasePath; // the history file the reports wait in
        int window = 100;     // messages sent but not yet acknowledged, at most
        int connectTimeoutMs = 10000;
        int retryMinMs = 250;   // first pause before connecting again
        int retryMaxMs = 10000; // the pause doubles up to this
        int pollMs = 1000;      // how often the file is read for new reports unasked
    };

    struct Status {
        bool connected = false;
        int64_t waiting = 0;      // reports waiting in the history, -1: unknown
        int64_t acknowledged = 0; // since start
        int64_t sent = 0;         // messages sent since start (including repeats)
        QString lastError;        // empty when none since the last connection
        int failedConnections = 0;
    };

    explicit Publisher(Options options);
    // Stops sending (what is unacknowledged waits in the file) and ends the thread.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void start();
    void stop();
    // New reports may wait in the history: read it soon. Returns at once
    // (what the scan pays to hand a report on).
    void notify();
    Status status() const;

private:
    void run();
    // Waits up to ms or until stopped or notified; false when stopping.
    bool pause(int ms);

    Options options_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool notified_ = true;
    Status status_;
};

} // namespace beacons
