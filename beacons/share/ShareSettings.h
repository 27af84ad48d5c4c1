#pragma once
// The sharing choices (File > Sharing...) and the broker's address.
//
// Kept in section "Properties" of the settings file: MqttBroker (the URL),
// MqttUser, MqttTopicPrefix, MqttPublish and MqttSubscribe ("true"/"false"),
// StationCallsign and MqttCaFile (a CA file for TLS; empty: the system's CA
// store). The password is never kept there (SharePassword.h).

#include <QString>

namespace beacons {

class SettingsStore;

// mqtt://host[:port] (default port 1883) or mqtts://host[:port] (8883, TLS).
// A user name and password may stand in the URL (mqtt://user:pass@host);
// mqtts URLs may name a CA file: mqtts://host:8883?cafile=/path/ca.pem.
struct BrokerAddress {
    bool ok = false;
    QString error; // why the URL was refused, for the user
    bool tls = false;
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString caFile;
    // "mqtt://host:port" without user name or password, for messages.
    QString display() const;
};

BrokerAddress parseBrokerUrl(const QString& url);

struct ShareSettings {
    QString broker;   // URL as typed; empty: sharing not set up
    QString user;     // empty: none
    QString password; // never stored with the settings
    QString topicPrefix = QStringLiteral("beacons");
    QString callsign;       // this station's, capitals
    QString caFile;         // empty: the system's CA store
    bool publish = false;   // "Publish my reports"
    bool subscribe = false; // "Show other stations' reports"

    // The broker's address with user, password and CA file of the settings
    // where the URL gives none.
    BrokerAddress address() const;
    bool operator==(const ShareSettings& o) const;
    bool operator!=(const ShareSettings& o) const { return !(*this == o); }
};

ShareSettings loadShareSettings(const SettingsStore& store);
// Writes every key but the password.
void saveShareSettings(SettingsStore& store, const ShareSettings& settings);

} // namespace beacons
