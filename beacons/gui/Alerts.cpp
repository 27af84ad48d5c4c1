#include "Alerts.h"

#include "BeaconTables.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StatusStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace beacons {

namespace {

// How long the status strip keeps the mark of the last alert.
constexpr int kMarkMs = 15 * 60 * 1000;
constexpr int kNotificationMs = 20000;
const QString kIndicator = QStringLiteral("Alert");

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        emit failed(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Beacons") << uint(0) << QStringLiteral("beacons") << summary << body
         << QStringList() << QVariantMap() << int(kNotificationMs);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            emit failed(reply.error().message());
    });
}

AlertController::AlertController(SettingsStore& store, StatusStrip& strip,
                                 const QDBusConnection& bus, QObject* parent)
    : QObject(parent), store_(store), strip_(strip), notifier_(new DesktopNotifier(bus, this)),
      clearMark_(new QTimer(this)) {
    tracker_.setWatches(
        watchesFromSetting(store_.value(settings::kProperties, settings::kAlertWatches)));
    tracker_.setIncludeSimulated(store_.value(settings::kProperties, settings::kAlertSimulated) ==
                                 QLatin1String("1"));
    sound_ = store_.value(settings::kProperties, settings::kAlertSound) == QLatin1String("1");
    clearMark_->setSingleShot(true);
    clearMark_->setInterval(kMarkMs);
    connect(clearMark_, &QTimer::timeout, this,
            [this] { strip_.setIndicator(kIndicator, QString()); });
    connect(notifier_, &DesktopNotifier::failed, this, [this](const QString& why) {
        strip_.showMessage(
            QStringLiteral("The desktop notification could not be shown: %1").arg(why), 10000);
    });
}

void AlertController::setWatches(const std::vector<AlertWatch>& watches) {
    tracker_.setWatches(watches);
    store_.setValue(settings::kProperties, settings::kAlertWatches, watchesSetting(watches));
}

void AlertController::setIncludeSimulated(bool include) {
    tracker_.setIncludeSimulated(include);
    store_.setValue(settings::kProperties, settings::kAlertSimulated,
                    include ? QStringLiteral("1") : QStringLiteral("0"));
}

void AlertController::setSound(bool sound) {
    sound_ = sound;
    store_.setValue(settings::kProperties, settings::kAlertSound,
                    sound ? QStringLiteral("1") : QStringLiteral("0"));
}

void AlertController::take(const SlotReport& report) {
    for (const Alert& alert : tracker_.take(report)) {
        notifier_->notify(alertSummary(alert), alertBody(alert));
        strip_.setIndicator(kIndicator,
                            QStringLiteral("Alert: %1 %2 MHz")
                                .arg(QString::fromLatin1(kBeacons[size_t(report.beacon)].call))
                                .arg(bandDialFrequency(int16_t(report.band)) / 1000000),
                            true);
        if (QLabel* mark = strip_.indicator(kIndicator))
            mark->setToolTip(alertSummary(alert) + QStringLiteral(", ") + alertBody(alert));
        clearMark_->start();
        if (sound_)
            QApplication::beep();
        emit alerted(alert);
    }
}

QDialog* AlertController::showDialog(QWidget* parent) {
    if (!dialog_)
        dialog_ = new AlertsDialog(*this, parent);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return dialog_;
}

AlertsDialog::AlertsDialog(AlertController& alerts, QWidget* parent)
    : QDialog(parent), alerts_(alerts) {
    setObjectName(QStringLiteral("frmAlerts"));
    setWindowTitle(tr("Alerts"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(tr("Tell me when, after at least two cycles without it:"), this));
    lstWatches = new QListWidget(this);
    lstWatches->setObjectName(QStringLiteral("lstWatches"));
    outer->addWidget(lstWatches);

    auto* choice = new QHBoxLayout;
    cmbBeacon = new QComboBox(this);
    cmbBeacon->setObjectName(QStringLiteral("cmbAlertBeacon"));
    cmbBeacon->addItem(tr("Any beacon"), -1);
    for (int b = 0; b < kBeaconCount; ++b)
        cmbBeacon->addItem(QString::fromLatin1(kBeacons[size_t(b)].call), b);
    cmbBand = new QComboBox(this);
    cmbBand->setObjectName(QStringLiteral("cmbAlertBand"));
    cmbBand->addItem(tr("Any band"), -1);
    for (int k = 0; k < kBandCount; ++k)
        cmbBand->addItem(bandTabCaption(int16_t(k)), k);
    cmbLevel = new QComboBox(this);
    cmbLevel->setObjectName(QStringLiteral("cmbAlertLevel"));
    for (int d = 0; d < kDashCount; ++d)
        cmbLevel->addItem(tr("heard at %1 W").arg(dashWatts(d)), d);
    cmdAdd = new QPushButton(tr("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAlertAdd"));
    cmdRemove = new QPushButton(tr("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdAlertRemove"));
    choice->addWidget(cmbBeacon);
    choice->addWidget(cmbBand);
    choice->addWidget(cmbLevel);
    choice->addWidget(cmdAdd);
    choice->addWidget(cmdRemove);
    outer->addLayout(choice);

    chkSimulated = new QCheckBox(tr("Also for the simulated receiver and recordings played"), this);
    chkSimulated->setObjectName(QStringLiteral("chkAlertSimulated"));
    chkSimulated->setChecked(alerts_.tracker().includeSimulated());
    chkSound = new QCheckBox(tr("Sound"), this);
    chkSound->setObjectName(QStringLiteral("chkAlertSound"));
    chkSound->setChecked(alerts_.sound());
    outer->addWidget(chkSimulated);
    outer->addWidget(chkSound);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        std::vector<AlertWatch> watches = alerts_.tracker().watches();
        const AlertWatch w{cmbBeacon->currentData().toInt(), cmbBand->currentData().toInt(),
                           cmbLevel->currentData().toInt()};
        if (std::find(watches.begin(), watches.end(), w) == watches.end())
            watches.push_back(w);
        alerts_.setWatches(watches);
        fill();
    });
    connect(cmdRemove, &QPushButton::clicked, this, [this] {
        const int row = lstWatches->currentRow();
        std::vector<AlertWatch> watches = alerts_.tracker().watches();
        if (row < 0 || row >= int(watches.size()))
            return;
        watches.erase(watches.begin() + row);
        alerts_.setWatches(watches);
        fill();
    });
    connect(chkSimulated, &QCheckBox::toggled, this,
            [this](bool on) { alerts_.setIncludeSimulated(on); });
    connect(chkSound, &QCheckBox::toggled, this, [this](bool on) { alerts_.setSound(on); });
    fill();
}

void AlertsDialog::fill() {
    lstWatches->clear();
    for (const AlertWatch& w : alerts_.tracker().watches())
        lstWatches->addItem(watchText(w));
    cmdRemove->setEnabled(lstWatches->count() > 0);
}

} // namespace beacons
