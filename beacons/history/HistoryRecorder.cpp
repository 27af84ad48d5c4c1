#include "HistoryRecorder.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace beacons {

HistoryRecorder::HistoryRecorder(QString databasePath, const Clock* clock, QObject* parent)
    : HistoryRecorder(std::move(databasePath), clock, Options{}, parent) {}

HistoryRecorder::HistoryRecorder(QString databasePath, const Clock* clock, Options options,
                                 QObject* parent)
    : QObject(parent), databasePath_(std::move(databasePath)), clock_(clock), options_(options),
      worker_(new QObject) {
    thread_.setObjectName(QStringLiteral("history"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::LowPriority);
}

HistoryRecorder::~HistoryRecorder() {
    // The connection must be closed by the thread that opened it.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            delete retry_;
            retry_ = nullptr;
            if (writer_ && !writer_->storeWaiting())
                writer_->dropWaiting();
            writer_.reset();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

HistoryWriter& HistoryRecorder::writer() {
    if (!writer_) {
        // Signals are sent from the recorder's own thread, where its users live.
        HistoryWriter::Listener listener;
        listener.warning = [this](const QString& text) {
            QMetaObject::invokeMethod(
                this, [this, text] { emit warning(text); }, Qt::QueuedConnection);
        };
        listener.notStoredChanged = [this](int count) {
            notStored_.store(count);
            QMetaObject::invokeMethod(
                this, [this, count] { emit notStoredChanged(count); }, Qt::QueuedConnection);
        };
        listener.setAside = [this](const QString& keptAs) {
            QMetaObject::invokeMethod(
                this, [this, keptAs] { emit historyReplaced(keptAs); }, Qt::QueuedConnection);
        };
        listener.waitingChanged = [this](int count) {
            waiting_.store(count);
            QMetaObject::invokeMethod(
                this, [this, count] { emit waitingChanged(count); }, Qt::QueuedConnection);
        };
        writer_ = std::make_unique<HistoryWriter>(databasePath_, clock_, listener, options_.writer);
    }
    return *writer_;
}

void HistoryRecorder::retryWhileWaiting() {
    if (writer().waiting() == 0)
        return;
    if (!retry_) {
        retry_ = new QTimer;
        retry_->setSingleShot(true);
        retry_->setInterval(std::max(1, options_.retryMs));
        QObject::connect(retry_, &QTimer::timeout, worker_, [this] {
            writer().storeWaiting();
            retryWhileWaiting();
        });
    }
    retry_->start();
}

void HistoryRecorder::record(const SlotReport& report) {
    QMetaObject::invokeMethod(
        worker_,
        [this, report] {
            if (writer().write(report) && afterStored_)
                afterStored_();
            retryWhileWaiting();
        },
        Qt::QueuedConnection);
}

void HistoryRecorder::setSharing(bool on, std::function<void()> afterStored) {
    QMetaObject::invokeMethod(
        worker_,
        [this, on, afterStored = std::move(afterStored)] {
            writer().setShareReceived(on);
            afterStored_ = afterStored;
        },
        Qt::QueuedConnection);
}

void HistoryRecorder::waitUntilWritten() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace beacons
