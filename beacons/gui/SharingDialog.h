#pragma once
// File > Sharing...: the broker, user name and password, topic prefix, the
// station's callsign, a CA file for TLS, "Publish my reports" and "Show other
// stations' reports", where the password is kept, and a status line
// (connected, queued reports, messages dropped, last error) kept up to date
// while the dialog is open. Returns the choices; keeping and applying them is
// the caller's (SharingController::apply).

#include "ShareSettings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace beacons {

class SharingDialog : public QDialog {
    Q_OBJECT
public:
    // passwordPlace: where the password is kept, said under it; status: the
    // status line, asked again twice a second.
    SharingDialog(const ShareSettings& current, const QString& passwordPlace,
                  std::function<QString()> status, QWidget* parent = nullptr);

    // The choices as the dialog shows them.
    ShareSettings choices() const;

    QLineEdit* txtBroker;
    QLineEdit* txtUser;
    QLineEdit* txtPassword;
    QLineEdit* txtTopicPrefix;
    QLineEdit* txtCallsign;
    QLineEdit* txtCaFile;
    QCheckBox* chkPublish;
    QCheckBox* chkSubscribe;
    QLabel* lblPasswordPlace;
    QLabel* lblProblem;
    QLabel* lblStatus;

private:
    // Why the choices cannot be taken as they are; empty when they can.
    QString problem() const;
    void tryAccept();

    std::function<QString()> status_;
    QTimer* refresh_;
};

} // namespace beacons
