#include "HamlibRadio.h"

#include "HamlibThread.h"
#include "RadioDispatch.h"

#include <QFile>
#include <cmath>
#include <hamlib/rig.h>

namespace beacons {

// Owns the Hamlib RIG; every call runs on the worker thread.
class RigWorker : public QObject {
    Q_OBJECT
public:
    explicit RigWorker(std::shared_ptr<std::atomic<quint64>> latestTune)
        : latestTune_(std::move(latestTune)) {}
    ~RigWorker() override { closeRig(); }

    void open(const HamlibRigSettings& settings) {
        closeRig();
        settings_ = settings;
        wanted_ = true;
        QString error;
        if (openRig(&error))
            emit opened(description_);
        else
            emit failed(error);
    }

    void close() {
        closeRig();
        wanted_ = false;
    }

    void tune(quint64 ticket, int32_t hz, bool setModeUsb) {
        if (ticket != latestTune_->load() || !wanted_)
            return; // a newer request is waiting, or the radio was closed
        QString error;
        if (!rig_ && !openRig(&error)) {
            emit failed(error);
            return;
        }
        RIG* rig = rig_;
        const int rc = deviceHamlibCall(
            [rig, hz] { return rig_set_freq(rig, RIG_VFO_CURR, static_cast<freq_t>(hz)); }, &error);
        const qint64 setAt = monotonicNs();
        if (rc != RIG_OK) {
            emit failed(QStringLiteral("Radio %1 did not take the frequency %2: %3")
                            .arg(description_, hertzText(hz), error));
            closeRig(); // the next request opens it again
            return;
        }
        QString warning;
        if (setModeUsb && deviceHamlibCall(
                              [rig] {
                                  return rig_set_mode(rig, RIG_VFO_CURR, RIG_MODE_USB,
                                                      RIG_PASSBAND_NORMAL);
                              },
                              &error) != RIG_OK)
            warning = QStringLiteral("Radio %1 did not take mode USB: %2").arg(description_, error);
        freq_t read = 0;
        qint64 readBack = -1;
        if (deviceHamlibCall([rig, &read] { return rig_get_freq(rig, RIG_VFO_CURR, &read); }) ==
            RIG_OK)
            readBack = std::llround(read);
        emit tuned(hz, readBack, setAt, warning);
    }

signals:
    void opened(const QString& description);
    void tuned(qint32 hz, qint64 readBackHz, qint64 frequencySetNs, const QString& warning);
    void failed(const QString& text);

private:
    bool openRig(QString* error) {
        quietHamlib();
        const QString name = hamlibRigName(settings_.model);
        description_ =
            settings_.port.isEmpty() ? name : name + QStringLiteral(" at ") + settings_.port;
        if (settings_.model <= 0) {
            *error = QStringLiteral("No Hamlib radio model is chosen: choose one in Radio Setup "
                                    "and press Go.");
            return false;
        }
        RIG* rig = nullptr;
        const rig_model_t model = static_cast<rig_model_t>(settings_.model);
        lockedHamlibCall([model, &rig] {
            rig = rig_init(model);
            return RIG_OK;
        });
        if (!rig) {
            *error = QStringLiteral("Hamlib does not know radio model %1: choose one from the "
                                    "list in Radio Setup.")
                         .arg(settings_.model);
            return false;
        }
        const QByteArray port = QFile::encodeName(settings_.port);
        QString text;
        if (!port.isEmpty() && lockedHamlibCall(
                                   [rig, &port] {
                                       return rig_set_conf(rig,
                                                           rig_token_lookup(rig, "rig_pathname"),
                                                           port.constData());
                                   },
                                   &text) != RIG_OK)
            return refuse(rig, error, QStringLiteral("the port"), text);
        const QByteArray speed = QByteArray::number(settings_.speed);
        if (settings_.speed > 0 &&
            lockedHamlibCall(
                [rig, &speed] {
                    return rig_set_conf(rig, rig_token_lookup(rig, "serial_speed"),
                                        speed.constData());
                },
                &text) != RIG_OK)
            return refuse(rig, error, QStringLiteral("the speed"), text);
        if (deviceHamlibCall([rig] { return rig_open(rig); }, &text) != RIG_OK) {
            *error = QStringLiteral("Radio %1 could not be opened: %2").arg(description_, text);
            cleanUp(rig);
            return false;
        }
        rig_ = rig;
        return true;
    }

    bool refuse(RIG* rig, QString* error, const QString& what, const QString& text) {
        *error =
            QStringLiteral("Radio %1: Hamlib does not accept %2: %3").arg(description_, what, text);
        cleanUp(rig);
        return false;
    }

    static void cleanUp(RIG* rig) {
        lockedHamlibCall([rig] { return rig_cleanup(rig); });
    }

    void closeRig() {
        if (!rig_)
            return;
        RIG* rig = rig_;
        deviceHamlibCall([rig] { return rig_close(rig); });
        cleanUp(rig);
        rig_ = nullptr;
    }

    std::shared_ptr<std::atomic<quint64>> latestTune_;
    HamlibRigSettings settings_;
    QString description_;
    bool wanted_ = false;
    RIG* rig_ = nullptr;
};

HamlibRadio::HamlibRadio(QObject* parent)
    : QObject(parent), latestTune_(std::make_shared<std::atomic<quint64>>(0)),
      worker_(new RigWorker(latestTune_)) {
    connect(worker_, &RigWorker::opened, this, &HamlibRadio::opened);
    connect(worker_, &RigWorker::tuned, this, &HamlibRadio::tuned);
    connect(worker_, &RigWorker::failed, this, &HamlibRadio::failed);
    host_ = std::make_unique<HamlibWorkerHost>(worker_);
}

HamlibRadio::~HamlibRadio() {
    // The worker's destructor closes the radio on its own thread.
    disconnect(worker_, nullptr, this, nullptr);
    host_.reset();
}

void HamlibRadio::open(const HamlibRigSettings& settings) {
    wanted_ = true;
    RigWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, settings] { worker->open(settings); }, Qt::QueuedConnection);
}

void HamlibRadio::close() {
    wanted_ = false;
    latestTune_->fetch_add(1); // drops a tuning request still waiting
    RigWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->close(); }, Qt::QueuedConnection);
}

void HamlibRadio::tune(int32_t hz, bool setModeUsb) {
    const quint64 ticket = latestTune_->fetch_add(1) + 1;
    RigWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, ticket, hz, setModeUsb] { worker->tune(ticket, hz, setModeUsb); },
        Qt::QueuedConnection);
}

} // namespace beacons

#include "HamlibRadio.moc"
