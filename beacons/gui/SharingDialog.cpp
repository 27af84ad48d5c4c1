#include "SharingDialog.h"

#include "ReportMessage.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace beacons {

SharingDialog::SharingDialog(const ShareSettings& current, const QString& passwordPlace,
                             std::function<QString()> status, QWidget* parent)
    : QDialog(parent), status_(std::move(status)) {
    setObjectName(QStringLiteral("frmSharing"));
    setWindowTitle(QStringLiteral("Sharing"));
    auto* layout = new QVBoxLayout(this);

    auto* brokerBox = new QGroupBox(QStringLiteral("Broker"), this);
    auto* form = new QFormLayout(brokerBox);
    txtBroker = new QLineEdit(current.broker, brokerBox);
    txtBroker->setObjectName(QStringLiteral("txtBroker"));
    txtBroker->setPlaceholderText(QStringLiteral("mqtt://host:1883 or mqtts://host:8883"));
    form->addRow(QStringLiteral("&Broker:"), txtBroker);
    txtUser = new QLineEdit(current.user, brokerBox);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    form->addRow(QStringLiteral("&User name:"), txtUser);
    txtPassword = new QLineEdit(current.password, brokerBox);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Password:"), txtPassword);
    lblPasswordPlace =
        new QLabel(QStringLiteral("The password is kept in %1.").arg(passwordPlace), brokerBox);
    lblPasswordPlace->setObjectName(QStringLiteral("lblPasswordPlace"));
    lblPasswordPlace->setWordWrap(true);
    form->addRow(QString(), lblPasswordPlace);
    auto* caRow = new QHBoxLayout;
    txtCaFile = new QLineEdit(current.caFile, brokerBox);
    txtCaFile->setObjectName(QStringLiteral("txtCaFile"));
    txtCaFile->setPlaceholderText(QStringLiteral("the system's CA certificates"));
    auto* browse = new QPushButton(QStringLiteral("Bro&wse..."), brokerBox);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("CA certificate for TLS"), txtCaFile->text(),
            QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        if (!file.isEmpty())
            txtCaFile->setText(file);
    });
    caRow->addWidget(txtCaFile);
    caRow->addWidget(browse);
    // A row of several widgets: its caption is given the line edit as buddy
    // itself, or the & would show and Alt+C reach nothing.
    auto* caLabel = new QLabel(QStringLiteral("&CA file (TLS):"), brokerBox);
    caLabel->setBuddy(txtCaFile);
    form->addRow(caLabel, caRow);
    txtTopicPrefix = new QLineEdit(current.topicPrefix, brokerBox);
    txtTopicPrefix->setObjectName(QStringLiteral("txtTopicPrefix"));
    form->addRow(QStringLiteral("&Topic prefix:"), txtTopicPrefix);
    layout->addWidget(brokerBox);

    auto* stationBox = new QGroupBox(QStringLiteral("This station"), this);
    auto* stationForm = new QFormLayout(stationBox);
    txtCallsign = new QLineEdit(current.callsign, stationBox);
    txtCallsign->setObjectName(QStringLiteral("txtCallsign"));
    txtCallsign->setMaxLength(kMaxStationLength);
    stationForm->addRow(QStringLiteral("Call&sign:"), txtCallsign);
    chkPublish = new QCheckBox(QStringLiteral("Publish &my reports"), stationBox);
    chkPublish->setObjectName(QStringLiteral("chkPublish"));
    chkPublish->setChecked(current.publish);
    stationForm->addRow(chkPublish);
    chkSubscribe = new QCheckBox(QStringLiteral("Show &other stations' reports"), stationBox);
    chkSubscribe->setObjectName(QStringLiteral("chkSubscribe"));
    chkSubscribe->setChecked(current.subscribe);
    stationForm->addRow(chkSubscribe);
    layout->addWidget(stationBox);

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    layout->addWidget(lblProblem);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblSharingStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SharingDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    refresh_ = new QTimer(this);
    const auto showStatus = [this] {
        if (status_)
            lblStatus->setText(status_());
    };
    connect(refresh_, &QTimer::timeout, this, showStatus);
    refresh_->start(500);
    showStatus();
}

ShareSettings SharingDialog::choices() const {
    ShareSettings s;
    s.broker = txtBroker->text().trimmed();
    s.user = txtUser->text();
    s.password = txtPassword->text();
    s.topicPrefix = txtTopicPrefix->text().trimmed().isEmpty() ? QStringLiteral("beacons")
                                                               : txtTopicPrefix->text().trimmed();
    s.callsign = txtCallsign->text().trimmed().toUpper();
    s.caFile = txtCaFile->text().trimmed();
    s.publish = chkPublish->isChecked();
    s.subscribe = chkSubscribe->isChecked();
    return s;
}

QString SharingDialog::problem() const {
    const ShareSettings s = choices();
    if (!s.publish && !s.subscribe)
        return QString();
    if (const BrokerAddress a = parseBrokerUrl(s.broker); !a.ok)
        return QStringLiteral("The broker: %1.").arg(a.error);
    if (s.publish && !isValidStation(s.callsign))
        return QStringLiteral("To publish, the station's callsign is needed (letters, digits "
                              "and /, up to %1).")
            .arg(kMaxStationLength);
    return QString();
}

void SharingDialog::tryAccept() {
    const QString why = problem();
    lblProblem->setText(why);
    if (why.isEmpty())
        accept();
}

} // namespace beacons
