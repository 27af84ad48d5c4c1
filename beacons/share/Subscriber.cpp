#include "Subscriber.h"

#include "MqttClient.h"
#include "SqliteHistoryStore.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <vector>

namespace beacons {

int64_t Subscriber::Status::refusedTotal() const {
    int64_t total = 0;
    for (int64_t n : refused)
        total += n;
    return total;
}

Subscriber::Subscriber(Options options) : options_(std::move(options)) {
    if (!options_.nowUtc)
        options_.nowUtc = [] { return QDateTime::currentSecsSinceEpoch(); };
}

Subscriber::~Subscriber() {
    stop();
}

void Subscriber::start() {
    if (receiver_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        receiverDone_ = false;
    }
    writer_ = std::thread([this] { storeQueued(); });
    receiver_ = std::thread([this] { receive(); });
}

void Subscriber::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (receiver_.joinable())
        receiver_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        receiverDone_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

Subscriber::Status Subscriber::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Status s = status_;
    s.queued = int(queue_.size());
    return s;
}

bool Subscriber::stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

bool Subscriber::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void Subscriber::receive() {
    const QString clientId =
        QStringLiteral("beacons-sub-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QByteArray subscription = reportSubscription(options_.topicPrefix);
    int retryMs = options_.retryMinMs;
    while (!stopping()) {
        MqttClient client(
            options_.broker, clientId,
            MqttClient::Events{{}, [this](const QByteArray& topic, const QByteArray& payload) {
                                   ReceivedReport got = readReportMessage(
                                       options_.topicPrefix, topic, payload, options_.nowUtc());
                                   bool wake = false;
                                   {
                                       std::lock_guard<std::mutex> lock(mutex_);
                                       ++status_.received;
                                       if (!got.ok())
                                           ++status_.refused[size_t(got.fault)];
                                       else if (got.report.station == options_.ownStation)
                                           ++status_.ownDropped;
                                       else if (int(queue_.size()) >= options_.maxQueued)
                                           ++status_.flooded;
                                       else {
                                           queue_.push_back(NetworkReport{std::move(got.report),
                                                                          std::move(got.locator)});
                                           wake = queue_.size() == 1 ||
                                                  int(queue_.size()) >= options_.batchMax;
                                       }
                                   }
                                   if (wake)
                                       queued_.notify_one();
                               }});
        if (!client.connect(options_.connectTimeoutMs) || !client.subscribe(subscription, 1)) {
            const QString error = client.error();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                status_.connected = false;
                status_.lastError = error;
            }
            if (!pause(retryMs))
                break;
            retryMs = std::min(retryMs * 2, options_.retryMaxMs);
            continue;
        }
        retryMs = options_.retryMinMs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_.connected = true;
            status_.lastError.clear();
        }
        bool alive = true;
        while (alive && !stopping())
            alive = client.loop(100);
        const QString error = client.error();
        client.disconnect();
        const bool stopped = stopping();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_.connected = false;
            if (!stopped)
                status_.lastError = error;
        }
        if (!stopped && !pause(retryMs))
            break;
    }
}

void Subscriber::storeQueued() {
    SqliteHistoryStore store(options_.databasePath, SqliteHistoryStore::Access::Write);
    std::vector<NetworkReport> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // What arrives while a batch is stored makes the next batch.
            queued_.wait_for(lock, std::chrono::milliseconds(200),
                             [this] { return receiverDone_ || !queue_.empty(); });
            if (queue_.empty()) {
                if (receiverDone_)
                    return;
                continue;
            }
            const size_t n = std::min(queue_.size(), size_t(options_.batchMax));
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + std::ptrdiff_t(n)));
            queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        }
        int added = 0;
        StoreResult result = store.addNetwork(batch, &added);
        for (int attempt = 0; !result.ok() && result.outcome == StoreOutcome::Busy && attempt < 10;
             ++attempt)
            result = store.addNetwork(batch, &added);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (result.ok()) {
                status_.stored += added;
                status_.duplicates += int64_t(batch.size()) - added;
            } else {
                status_.notStored += int64_t(batch.size());
                status_.lastError = result.error;
            }
        }
        batch.clear();
    }
}

} // namespace beacons
