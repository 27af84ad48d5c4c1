#include "SharingController.h"

#include "HistoryRecorder.h"
#include "SettingsStore.h"
#include "SharePassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <qt6keychain/keychain.h>

namespace beacons {

namespace {

const QString kKeyringService = QStringLiteral("Beacons");
const QString kKeyringKey = QStringLiteral("MqttPassword");

QString keyringPlace() {
    return QStringLiteral("the desktop's keyring");
}

// Before the keyring has been asked (sharing off): both places, as either may
// be the one used.
QString eitherPlace() {
    return QStringLiteral("the desktop's keyring, or where there is none in %1, which only "
                          "you can read")
        .arg(QDir::toNativeSeparators(sharePasswordFile()));
}

QString filePlace() {
    return QStringLiteral("%1 (only you can read it: no keyring is at hand)")
        .arg(QDir::toNativeSeparators(sharePasswordFile()));
}

// Keyring errors that mean there is no keyring to use, rather than no entry.
bool noKeyring(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

} // namespace

SharingController::SharingController(SettingsStore& store, HistoryRecorder& recorder,
                                     QString historyFile, std::function<QString()> locator,
                                     QObject* parent)
    : QObject(parent), store_(store), recorder_(recorder), historyFile_(std::move(historyFile)),
      locator_(std::move(locator)), settings_(loadShareSettings(store)),
      passwordPlace_(keyringPlace()) {
    if (settings_.broker.isEmpty() || !(settings_.publish || settings_.subscribe)) {
        passwordPlace_ = readSharePasswordFile().isEmpty() ? eitherPlace() : filePlace();
        QMetaObject::invokeMethod(this, &SharingController::started, Qt::QueuedConnection);
        return;
    }
    readPassword();
}

SharingController::~SharingController() {
    stop();
}

void SharingController::readPassword() {
    auto* job = new QKeychain::ReadPasswordJob(kKeyringService, this);
    job->setKey(kKeyringKey);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        if (job->error() == QKeychain::NoError) {
            settings_.password = job->textData();
            passwordPlace_ = keyringPlace();
        } else {
            settings_.password = readSharePasswordFile();
            if (noKeyring(job->error()) || !settings_.password.isEmpty())
                passwordPlace_ = filePlace();
        }
        start();
        emit started();
    });
    job->start();
}

void SharingController::keepPassword(const QString& password) {
    auto* job = new QKeychain::WritePasswordJob(kKeyringService, this);
    job->setKey(kKeyringKey);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job, password] {
        QString error;
        if (job->error() == QKeychain::NoError) {
            passwordPlace_ = keyringPlace();
            // An older copy in the file is not needed any more.
            writeSharePasswordFile(QString(), &error);
        } else if (writeSharePasswordFile(password, &error)) {
            passwordPlace_ = filePlace();
        } else {
            passwordError_ = QStringLiteral("the password cannot be kept: %1").arg(error);
        }
    });
    job->start();
}

void SharingController::apply(const ShareSettings& settings) {
    const bool passwordChanged = settings.password != settings_.password;
    settings_ = settings;
    saveShareSettings(store_, settings_);
    store_.sync();
    if (passwordChanged)
        keepPassword(settings_.password);
    restart();
}

void SharingController::restart() {
    stop();
    start();
}

void SharingController::start() {
    const BrokerAddress broker = settings_.address();
    if (!broker.ok)
        return;
    if (settings_.publish) {
        Publisher::Options options;
        options.broker = broker;
        options.topicPrefix = settings_.topicPrefix;
        options.databasePath = historyFile_;
        options.sender.station = settings_.callsign;
        options.sender.locator = locator_();
        options.sender.programVersion = QCoreApplication::applicationVersion();
        if (canSend(options.sender)) {
            publisher_ = std::make_unique<Publisher>(options);
            publisher_->start();
            Publisher* publisher = publisher_.get();
            recorder_.setSharing(true, [publisher] { publisher->notify(); });
        }
    }
    if (settings_.subscribe) {
        Subscriber::Options options;
        options.broker = broker;
        options.topicPrefix = settings_.topicPrefix;
        options.databasePath = historyFile_;
        options.ownStation = settings_.callsign;
        subscriber_ = std::make_unique<Subscriber>(options);
        subscriber_->start();
    }
}

void SharingController::stop() {
    if (publisher_) {
        // The recorder's thread must not call a publisher that is gone: it
        // takes the change before the next report.
        recorder_.setSharing(false);
        recorder_.waitUntilWritten();
        publisher_.reset();
    }
    subscriber_.reset();
}

QString SharingController::statusText() const {
    QStringList parts;
    if (settings_.broker.isEmpty() || !(settings_.publish || settings_.subscribe))
        return QStringLiteral("Sharing is off.");
    const BrokerAddress broker = settings_.address();
    if (!broker.ok)
        return QStringLiteral("Sharing is off: %1.").arg(broker.error);
    QString lastError = passwordError_;
    if (settings_.publish && !publisher_) {
        parts << QStringLiteral("Not publishing: the station's callsign and six-character "
                                "locator are needed.");
    } else if (publisher_) {
        const Publisher::Status s = publisher_->status();
        parts << QStringLiteral("Publishing: %1, %2 queued, %3 acknowledged.")
                     .arg(s.connected ? QStringLiteral("connected")
                                      : QStringLiteral("not connected"))
                     .arg(s.waiting)
                     .arg(s.acknowledged);
        if (!s.lastError.isEmpty())
            lastError = s.lastError;
    }
    if (subscriber_) {
        const Subscriber::Status s = subscriber_->status();
        QStringList dropped;
        for (int f = 1; f < kMessageFaultCount; ++f) {
            if (s.refused[size_t(f)] > 0)
                dropped << QStringLiteral("%1 %2")
                               .arg(s.refused[size_t(f)])
                               .arg(QLatin1String(messageFaultName(MessageFault(f))));
        }
        if (s.flooded > 0)
            dropped << QStringLiteral("%1 in a flood").arg(s.flooded);
        parts << QStringLiteral("Other stations: %1, %2 stored, %3 dropped%4.")
                     .arg(s.connected ? QStringLiteral("connected")
                                      : QStringLiteral("not connected"))
                     .arg(s.stored)
                     .arg(s.refusedTotal() + s.flooded)
                     .arg(dropped.isEmpty()
                              ? QString()
                              : QStringLiteral(" (%1)").arg(dropped.join(QStringLiteral(", "))));
        if (!s.lastError.isEmpty())
            lastError = s.lastError;
    }
    if (!lastError.isEmpty())
        parts << QStringLiteral("Last error: %1.").arg(lastError);
    return parts.join(QLatin1Char(' '));
}

} // namespace beacons
