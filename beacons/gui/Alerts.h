#pragma once
// File > Alerts...: watches for openings (AlertWatch.h), kept in settings.
// When a watch alerts, a desktop notification goes to the desktop's
// notification service (org.freedesktop.Notifications on the session bus),
// the status strip says so, and a sound plays if the user asked for one.

#include "AlertWatch.h"

#include <QDBusConnection>
#include <QDialog>
#include <QObject>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;

namespace beacons {

class SettingsStore;
class StatusStrip;

// Posts notifications without waiting for the answer.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    void notify(const QString& summary, const QString& body);

signals:
    // The service could not be reached or refused (why).
    void failed(const QString& why);

private:
    QDBusConnection bus_;
};

class AlertController : public QObject {
    Q_OBJECT
public:
    // store and strip must outlive the controller; bus: where notifications go
    // (the session bus for real).
    AlertController(SettingsStore& store, StatusStrip& strip, const QDBusConnection& bus,
                    QObject* parent = nullptr);

    const AlertTracker& tracker() const { return tracker_; }
    // Keeps the choices in settings and watches by them from now on.
    void setWatches(const std::vector<AlertWatch>& watches);
    void setIncludeSimulated(bool include);
    void setSound(bool sound);
    bool sound() const { return sound_; }

    // The Alerts dialog (made on first use), shown over parent.
    QDialog* showDialog(QWidget* parent);

public slots:
    // A report from the detector.
    void take(const beacons::SlotReport& report);

signals:
    void alerted(const beacons::Alert& alert);

private:
    SettingsStore& store_;
    StatusStrip& strip_;
    DesktopNotifier* notifier_;
    AlertTracker tracker_;
    bool sound_ = false;
    QTimer* clearMark_;
    QDialog* dialog_ = nullptr;
};

// The dialog: the list of watches, three choices and Add for a new one,
// Remove for the selected, and the two options.
class AlertsDialog : public QDialog {
    Q_OBJECT
public:
    AlertsDialog(AlertController& alerts, QWidget* parent = nullptr);

    QListWidget* lstWatches;
    QComboBox* cmbBeacon;
    QComboBox* cmbBand;
    QComboBox* cmbLevel;
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QCheckBox* chkSimulated;
    QCheckBox* chkSound;

private:
    void fill();
    AlertController& alerts_;
};

} // namespace beacons
