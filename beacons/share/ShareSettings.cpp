#include "ShareSettings.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QUrl>
#include <QUrlQuery>

namespace beacons {

namespace {

QString boolText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

bool isTrue(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

} // namespace

QString BrokerAddress::display() const {
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"),
             host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port);
}

BrokerAddress parseBrokerUrl(const QString& text) {
    BrokerAddress a;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.trimmed().isEmpty()) {
        a.error = QStringLiteral("no broker is set");
        return a;
    }
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))) {
        a.error = QStringLiteral("'%1' is not a broker address (mqtt://host:port or "
                                 "mqtts://host:port)")
                      .arg(text.trimmed());
        return a;
    }
    if (url.host().isEmpty()) {
        a.error = QStringLiteral("'%1' names no host").arg(text.trimmed());
        return a;
    }
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) {
        a.error = QStringLiteral("'%1': a broker address has no path").arg(text.trimmed());
        return a;
    }
    a.tls = scheme == QLatin1String("mqtts");
    a.host = url.host();
    a.port = url.port(a.tls ? 8883 : 1883);
    if (a.port < 1 || a.port > 65535) {
        a.error = QStringLiteral("'%1': port out of range").arg(text.trimmed());
        return a;
    }
    a.user = url.userName(QUrl::FullyDecoded);
    a.password = url.password(QUrl::FullyDecoded);
    a.caFile = QUrlQuery(url).queryItemValue(QStringLiteral("cafile"), QUrl::FullyDecoded);
    a.ok = true;
    return a;
}

BrokerAddress ShareSettings::address() const {
    BrokerAddress a = parseBrokerUrl(broker);
    if (!a.ok)
        return a;
    if (a.user.isEmpty())
        a.user = user;
    if (a.password.isEmpty())
        a.password = password;
    if (a.caFile.isEmpty())
        a.caFile = caFile;
    return a;
}

bool ShareSettings::operator==(const ShareSettings& o) const {
    return broker == o.broker && user == o.user && password == o.password &&
           topicPrefix == o.topicPrefix && callsign == o.callsign && caFile == o.caFile &&
           publish == o.publish && subscribe == o.subscribe;
}

ShareSettings loadShareSettings(const SettingsStore& store) {
    using namespace settings;
    ShareSettings s;
    s.broker = store.value(kProperties, kMqttBroker).trimmed();
    s.user = store.value(kProperties, kMqttUser);
    s.topicPrefix = store.value(kProperties, kMqttTopicPrefix, QStringLiteral("beacons"));
    if (s.topicPrefix.trimmed().isEmpty())
        s.topicPrefix = QStringLiteral("beacons");
    s.callsign = store.value(kProperties, kStationCallsign).trimmed().toUpper();
    s.caFile = store.value(kProperties, kMqttCaFile);
    s.publish = isTrue(store.value(kProperties, kMqttPublish));
    s.subscribe = isTrue(store.value(kProperties, kMqttSubscribe));
    return s;
}

void saveShareSettings(SettingsStore& store, const ShareSettings& s) {
    using namespace settings;
    store.setValue(kProperties, kMqttBroker, s.broker.trimmed());
    store.setValue(kProperties, kMqttUser, s.user);
    store.setValue(kProperties, kMqttTopicPrefix, s.topicPrefix);
    store.setValue(kProperties, kStationCallsign, s.callsign.trimmed().toUpper());
    store.setValue(kProperties, kMqttCaFile, s.caFile);
    store.setValue(kProperties, kMqttPublish, boolText(s.publish));
    store.setValue(kProperties, kMqttSubscribe, boolText(s.subscribe));
}

} // namespace beacons
