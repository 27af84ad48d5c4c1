#include "Publisher.h"

#include "MqttClient.h"
#include "SqliteHistoryStore.h"

#include <QElapsedTimer>
#include <QUuid>

#include <map>
#include <set>
#include <tuple>

namespace beacons {

namespace {

using ReportKey = std::tuple<int64_t, int, int, int>; // utc, band, beacon, source

ReportKey keyOf(const SlotReport& r) {
    return {r.slotStartUtc, r.band, r.beacon, int(r.source)};
}

} // namespace

Publisher::Publisher(Options options) : options_(std::move(options)) {}

Publisher::~Publisher() {
    stop();
}

void Publisher::start() {
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void Publisher::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Publisher::notify() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notified_ = true;
    }
    wake_.notify_all();
}

Publisher::Status Publisher::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

bool Publisher::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void Publisher::run() {
    SqliteHistoryStore store(options_.databasePath, SqliteHistoryStore::Access::Write);
    const QString clientId = QStringLiteral("beacons-%1-%2")
                                 .arg(options_.sender.station.isEmpty() ? QStringLiteral("station")
                                                                        : options_.sender.station,
                                      QUuid::createUuid().toString(QUuid::Id128).left(8));
    int retryMs = options_.retryMinMs;
    const auto setStatus = [this](auto change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(status_);
    };
    const auto stopping = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    };
    const int64_t waitingAtStart = store.countWaitingToShare();
    setStatus([&](Status& s) { s.waiting = waitingAtStart; });

    while (!stopping()) {
        // Message number -> report, of what was sent and not yet acknowledged.
        std::map<int, SlotReport> inFlight;
        std::set<ReportKey> inFlightKeys;
        std::vector<SlotReport> acknowledged;
        MqttClient client(options_.broker, clientId,
                          MqttClient::Events{[&](int mid) {
                                                 const auto it = inFlight.find(mid);
                                                 if (it == inFlight.end())
                                                     return;
                                                 acknowledged.push_back(it->second);
                                                 inFlightKeys.erase(keyOf(it->second));
                                                 inFlight.erase(it);
                                             },
                                             {}});
        if (!client.connect(options_.connectTimeoutMs)) {
            const QString error = client.error();
            setStatus([&](Status& s) {
                s.connected = false;
                s.lastError = error;
                ++s.failedConnections;
            });
            if (!pause(retryMs))
                break;
            retryMs = std::min(retryMs * 2, options_.retryMaxMs);
            continue;
        }
        retryMs = options_.retryMinMs;
        setStatus([](Status& s) {
            s.connected = true;
            s.lastError.clear();
        });
        QElapsedTimer sinceRead;
        bool read = true;
        while (!stopping()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (notified_) {
                    read = true;
                    notified_ = false;
                }
            }
            if (sinceRead.isValid() && sinceRead.elapsed() >= options_.pollMs)
                read = true;
            if (read && int(inFlight.size()) < options_.window) {
                read = false;
                sinceRead.start();
                const std::vector<SlotReport> waiting =
                    store.waitingToShare(int(inFlight.size()) + options_.window);
                int sent = 0;
                bool lost = false;
                for (const SlotReport& report : waiting) {
                    if (int(inFlight.size()) >= options_.window)
                        break;
                    if (inFlightKeys.count(keyOf(report)))
                        continue;
                    int mid = 0;
                    if (!client.publish(
                            reportTopic(options_.topicPrefix, report, options_.sender.locator),
                            reportPayload(report, options_.sender), 1, &mid)) {
                        lost = true;
                        break;
                    }
                    inFlight.emplace(mid, report);
                    inFlightKeys.insert(keyOf(report));
                    ++sent;
                }
                // More than the window holds: read on as soon as acknowledgements make room.
                if (int(waiting.size()) > int(inFlight.size()))
                    read = true;
                const int64_t waitingNow = store.countWaitingToShare();
                setStatus([&](Status& s) {
                    s.sent += sent;
                    s.waiting = waitingNow;
                });
                if (lost)
                    break;
            }
            const bool alive = client.loop(inFlight.empty() ? 100 : 20);
            if (!acknowledged.empty()) {
                const StoreResult marked = store.markShared(acknowledged);
                const int64_t count = int64_t(acknowledged.size());
                acknowledged.clear();
                read = true;
                const int64_t waitingNow = store.countWaitingToShare();
                setStatus([&](Status& s) {
                    s.acknowledged += count;
                    s.waiting = waitingNow;
                    if (!marked.ok())
                        s.lastError = marked.error;
                });
            }
            if (!alive)
                break;
        }
        const QString error = client.error();
        client.disconnect();
        const bool stopped = stopping();
        setStatus([&](Status& s) {
            s.connected = false;
            if (!stopped)
                s.lastError = error;
        });
        if (!stopped && !pause(retryMs))
            break;
    }
}

} // namespace beacons
