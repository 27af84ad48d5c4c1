#pragma once
// Sharing as the window runs it: keeps the choices of File > Sharing... (the
// settings file; the password in the desktop's keyring through QtKeychain, or
// where there is none in a file only the user can read), runs the publisher
// and the subscriber on their threads, tells the recorder to mark this
// station's reports for the broker, and says how it goes in one line.

#include "Publisher.h"
#include "ShareSettings.h"
#include "Subscriber.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace beacons {

class HistoryRecorder;
class SettingsStore;

class SharingController : public QObject {
    Q_OBJECT
public:
    // locator: the station's locator as set now. The recorder and store must
    // outlive the controller.
    SharingController(SettingsStore& store, HistoryRecorder& recorder, QString historyFile,
                      std::function<QString()> locator, QObject* parent = nullptr);
    ~SharingController() override;

    const ShareSettings& settings() const { return settings_; }
    // Keeps new choices (the password too) and starts or stops what they ask for.
    void apply(const ShareSettings& settings);
    // The station's locator changed: the publisher sends it from now on.
    void restart();
    // "Publishing: connected, 3 reports queued. Others: 120 stored, 4 dropped
    // (2 not JSON, 2 out of range). Last error: ..."
    QString statusText() const;
    // Where the password is kept, for the dialog.
    QString passwordPlace() const { return passwordPlace_; }
    // Whether other stations' reports are being received (views show them).
    bool subscribed() const { return subscriber_ != nullptr; }

signals:
    // The password has been read at start and sharing has started (or not).
    void started();

private:
    void start();
    void stop();
    void readPassword();
    void keepPassword(const QString& password);

    SettingsStore& store_;
    HistoryRecorder& recorder_;
    QString historyFile_;
    std::function<QString()> locator_;
    ShareSettings settings_;
    QString passwordPlace_;
    QString passwordError_;
    std::unique_ptr<Publisher> publisher_;
    std::unique_ptr<Subscriber> subscriber_;
};

} // namespace beacons
