#include "HamlibRotator.h"

#include "HamlibThread.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <hamlib/rotator.h>

namespace beacons {

std::optional<double> rotatorAzimuth(double bearingDeg, double minAz, double maxAz) {
    if (!std::isfinite(bearingDeg))
        return std::nullopt;
    double bearing = std::fmod(bearingDeg, 360.0);
    if (bearing < 0)
        bearing += 360.0;
    for (const double candidate : {bearing, bearing - 360.0, bearing + 360.0}) {
        if (candidate >= minAz && candidate <= maxAz)
            return candidate;
    }
    return std::nullopt;
}

double angularDistance(double aDeg, double bDeg) {
    const double d = std::fmod(std::fabs(aDeg - bDeg), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Owns the Hamlib ROT; every call runs on the worker thread.
class RotatorWorker : public QObject {
    Q_OBJECT
public:
    ~RotatorWorker() override { closeRotator(); }

    void setSettings(const RotatorSettings& settings) {
        if (settings.model != settings_.model || settings.port != settings_.port ||
            settings.speed != settings_.speed)
            closeRotator();
        settings_ = settings;
    }

    void close() { closeRotator(); }

    void turnTo(double bearingDeg) {
        stopPolling();
        QString error;
        if (!rot_ && !openRotator(&error)) {
            emit failed(error);
            return;
        }
        const rot_state& state = rot_->state;
        const std::optional<double> azimuth =
            rotatorAzimuth(bearingDeg, state.min_az, state.max_az);
        if (!azimuth) {
            emit failed(QStringLiteral("Rotator %1 turns from %2° to %3° only; it cannot point "
                                       "to %4°.")
                            .arg(description_)
                            .arg(state.min_az)
                            .arg(state.max_az)
                            .arg(bearingDeg));
            return;
        }
        const elevation_t elevation = std::clamp<elevation_t>(0.0f, state.min_el, state.max_el);
        ROT* rot = rot_;
        const azimuth_t az = static_cast<azimuth_t>(*azimuth);
        if (deviceHamlibCall([rot, az, elevation] { return rot_set_position(rot, az, elevation); },
                             &error) != RIG_OK) {
            emit failed(QStringLiteral("Rotator %1 did not take the azimuth %2°: %3")
                            .arg(description_)
                            .arg(*azimuth)
                            .arg(error));
            closeRotator();
            return;
        }
        bearing_ = bearingDeg;
        asked_ = *azimuth;
        polls_ = 0;
        stalls_ = 0;
        last_.reset();
        emit turning(bearingDeg, *azimuth);
        if (!timer_) {
            timer_ = new QTimer(this);
            timer_->setInterval(HamlibRotator::kPollMs);
            connect(timer_, &QTimer::timeout, this, &RotatorWorker::poll);
        }
        timer_->start();
    }

signals:
    void turning(double bearingDeg, double azimuthDeg);
    void position(double azimuthDeg, double bearingDeg, bool settled);
    void failed(const QString& text);

private:
    void poll() {
        if (!rot_) {
            stopPolling();
            return;
        }
        azimuth_t az = 0;
        elevation_t el = 0;
        ROT* rot = rot_;
        QString error;
        if (deviceHamlibCall([rot, &az, &el] { return rot_get_position(rot, &az, &el); }, &error) !=
            RIG_OK) {
            stopPolling();
            emit failed(QStringLiteral("Rotator %1 did not tell its position: %2")
                            .arg(description_, error));
            closeRotator();
            return;
        }
        ++polls_;
        if (last_ && angularDistance(*last_, az) < 0.1)
            ++stalls_;
        else
            stalls_ = 0;
        last_ = az;
        const bool settled = angularDistance(az, asked_) <= HamlibRotator::kSettledDeg ||
                             stalls_ >= HamlibRotator::kStallPolls ||
                             polls_ >= HamlibRotator::kMaxPolls;
        if (settled)
            stopPolling();
        emit position(az, bearing_, settled);
    }

    void stopPolling() {
        if (timer_)
            timer_->stop();
    }

    bool openRotator(QString* error) {
        quietHamlib();
        const QString name = hamlibRotatorName(settings_.model);
        description_ =
            settings_.port.isEmpty() ? name : name + QStringLiteral(" at ") + settings_.port;
        if (settings_.model <= 0) {
            *error = QStringLiteral("No rotator model is chosen.");
            return false;
        }
        ROT* rot = nullptr;
        const rot_model_t model = static_cast<rot_model_t>(settings_.model);
        lockedHamlibCall([model, &rot] {
            rot = rot_init(model);
            return RIG_OK;
        });
        if (!rot) {
            *error = QStringLiteral("Hamlib does not know rotator model %1: choose one in "
                                    "Radio Setup.")
                         .arg(settings_.model);
            return false;
        }
        const QByteArray port = QFile::encodeName(settings_.port);
        const QByteArray speed =
            settings_.speed > 0 ? QByteArray::number(settings_.speed) : QByteArray();
        QString text;
        int rc = lockedHamlibCall(
            [rot, &port, &speed] {
                int result = RIG_OK;
                if (!port.isEmpty())
                    result =
                        rot_set_conf(rot, rot_token_lookup(rot, "rot_pathname"), port.constData());
                if (result == RIG_OK && !speed.isEmpty())
                    result =
                        rot_set_conf(rot, rot_token_lookup(rot, "serial_speed"), speed.constData());
                return result;
            },
            &text);
        if (rc == RIG_OK)
            rc = deviceHamlibCall([rot] { return rot_open(rot); }, &text);
        if (rc != RIG_OK) {
            *error = QStringLiteral("Rotator %1 could not be opened: %2").arg(description_, text);
            cleanUp(rot);
            return false;
        }
        rot_ = rot;
        return true;
    }

    static void cleanUp(ROT* rot) {
        lockedHamlibCall([rot] { return rot_cleanup(rot); });
    }

    void closeRotator() {
        stopPolling();
        if (!rot_)
            return;
        ROT* rot = rot_;
        deviceHamlibCall([rot] { return rot_close(rot); });
        cleanUp(rot);
        rot_ = nullptr;
    }

    RotatorSettings settings_;
    QString description_;
    ROT* rot_ = nullptr;
    QTimer* timer_ = nullptr;
    double bearing_ = 0;
    double asked_ = 0;
    int polls_ = 0;
    int stalls_ = 0;
    std::optional<double> last_;
};

HamlibRotator::HamlibRotator(QObject* parent) : QObject(parent), worker_(new RotatorWorker) {
    connect(worker_, &RotatorWorker::turning, this, &HamlibRotator::turning);
    connect(worker_, &RotatorWorker::position, this, &HamlibRotator::position);
    connect(worker_, &RotatorWorker::failed, this, &HamlibRotator::failed);
    host_ = std::make_unique<HamlibWorkerHost>(worker_);
}

HamlibRotator::~HamlibRotator() {
    disconnect(worker_, nullptr, this, nullptr);
    host_.reset();
}

void HamlibRotator::setSettings(const RotatorSettings& settings) {
    RotatorWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, settings] { worker->setSettings(settings); }, Qt::QueuedConnection);
}

void HamlibRotator::turnTo(double bearingDeg) {
    RotatorWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker, bearingDeg] { worker->turnTo(bearingDeg); }, Qt::QueuedConnection);
}

void HamlibRotator::close() {
    RotatorWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->close(); }, Qt::QueuedConnection);
}

namespace {

// The model list is read here, on the user-interface thread, before the rotator's thread
// starts: reading it later would wait for a Hamlib call under way there.
std::unique_ptr<HamlibRotator> makeHamlibRotator() {
    hamlibRotatorModels();
    return std::make_unique<HamlibRotator>();
}

} // namespace

RotatorControl::RotatorControl(SettingsStore& store, QObject* parent)
    : QObject(parent), store_(store), settings_(loadRotatorSettings(store)),
      rotator_(makeHamlibRotator()) {
    rotator_->setSettings(settings_);
    connect(rotator_.get(), &HamlibRotator::turning, this, [this](double, double) {
        emit message(QStringLiteral("Rotator: turning to %1").arg(askedText()), 0);
    });
    connect(rotator_.get(), &HamlibRotator::position, this,
            [this](double azimuth, double, bool settled) {
                const QString at = QStringLiteral("%1°").arg(std::lround(azimuth));
                emit message(
                    settled
                        ? QStringLiteral("Rotator: at %1 (asked %2)").arg(at, askedText())
                        : QStringLiteral("Rotator: turning to %1, now at %2").arg(askedText(), at),
                    0);
            });
    connect(rotator_.get(), &HamlibRotator::failed, this,
            [this](const QString& text) { emit message(text, 0); });
}

RotatorControl::~RotatorControl() = default;

void RotatorControl::setSettings(const RotatorSettings& settings) {
    settings_ = settings;
    rotator_->setSettings(settings);
}

bool RotatorControl::pointAtBeacon(const QString& call, int bearingSP, int bearingLP) {
    if (settings_.model <= 0 || settings_.target != RotatorTarget::MapClick)
        return false;
    const int bearing = settings_.longPath ? bearingLP : bearingSP;
    target_ = QStringLiteral("%1° (%2, %3)")
                  .arg(bearing)
                  .arg(call, settings_.longPath ? QStringLiteral("long path")
                                                : QStringLiteral("short path"));
    rotator_->turnTo(bearing);
    return true;
}

QString RotatorControl::askedText() const {
    return target_;
}

void RotatorControl::save() {
    storeRotatorSettings(store_, settings_);
    rotator_->close();
}

} // namespace beacons

#include "HamlibRotator.moc"
