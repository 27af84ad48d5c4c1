#include "HistoryRecorder.h"

#include "HistoryWriter.h"

#include <QCoreApplication>

namespace beacons {

HistoryRecorder::HistoryRecorder(QString databasePath, const Clock* clock, QObject* parent)
    : QObject(parent), databasePath_(std::move(databasePath)), clock_(clock), worker_(new QObject) {
    thread_.setObjectName(QStringLiteral("history"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::LowPriority);
}

HistoryRecorder::~HistoryRecorder() {
    // The connection must be closed by the thread that opened it.
    QMetaObject::invokeMethod(
        worker_, [this] { writer_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void HistoryRecorder::record(const SlotReport& report) {
    QMetaObject::invokeMethod(
        worker_,
        [this, report] {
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
                        this, [this, count] { emit notStoredChanged(count); },
                        Qt::QueuedConnection);
                };
                listener.setAside = [this](const QString& keptAs) {
                    QMetaObject::invokeMethod(
                        this, [this, keptAs] { emit historyReplaced(keptAs); },
                        Qt::QueuedConnection);
                };
                writer_ = std::make_unique<HistoryWriter>(databasePath_, clock_, listener);
            }
            writer_->write(report);
        },
        Qt::QueuedConnection);
}

void HistoryRecorder::waitUntilWritten() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace beacons
