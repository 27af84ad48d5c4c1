#pragma once
// The thread a Hamlib device is driven from. Hamlib's calls block for as long as the device
// takes to answer (seconds for one that is gone), so each device gets a thread of its own
// and the user-interface thread only queues requests to it.

#include <QObject>
#include <QThread>
#include <chrono>

namespace beacons {

// Runs an event loop with SIGPIPE blocked: a write to a network rig whose server has gone
// then fails with an error instead of ending the program.
class HamlibThread : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;

protected:
    void run() override;
};

// Owns a HamlibThread and one worker object living on it. The destructor asks the worker's
// loop to end and waits up to kStopWaitMs for the call under way to return; a call that
// takes longer is left to finish on its own (the thread then deletes the worker and ends).
class HamlibWorkerHost {
public:
    // Longest wait at close-down for a Hamlib call under way, in milliseconds.
    static constexpr int kStopWaitMs = 3000;

    explicit HamlibWorkerHost(QObject* worker);
    ~HamlibWorkerHost();
    HamlibWorkerHost(const HamlibWorkerHost&) = delete;
    HamlibWorkerHost& operator=(const HamlibWorkerHost&) = delete;

private:
    HamlibThread* thread_;
};

// Monotonic time in nanoseconds, comparable across threads.
inline qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace beacons
