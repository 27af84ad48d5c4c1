#pragma once
// A connection to an MQTT broker through libmosquitto, driven by the thread
// that owns it (no thread of the library's own): connect(), then loop() again
// and again. Callbacks come from within loop(), on that thread.

#include "ShareSettings.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct mosquitto;

namespace beacons {

class MqttClient {
public:
    struct Events {
        std::function<void(int mid)> published; // the broker acknowledged message mid
        std::function<void(const QByteArray& topic, const QByteArray& payload)> message;
    };

    // clientId: unique on the broker; keepAliveS: seconds between pings.
    MqttClient(BrokerAddress address, QString clientId, Events events, int keepAliveS = 30);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Connects and waits up to timeoutMs for the broker's answer. False with
    // error() set when it cannot be reached or refuses (bad password, TLS).
    bool connect(int timeoutMs);
    bool isConnected() const { return connected_; }
    // Sends a message; *mid gets its number. False (error() set) when the
    // connection is gone.
    bool publish(const QByteArray& topic, const QByteArray& payload, int qos, int* mid);
    bool subscribe(const QByteArray& pattern, int qos);
    // Sends and receives for up to timeoutMs. False (error() set) when the
    // connection is lost.
    bool loop(int timeoutMs);
    void disconnect();
    const QString& error() const { return error_; }

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    bool fail(const QString& what, int rc);

    BrokerAddress address_;
    Events events_;
    int keepAliveS_;
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    int connack_ = -1; // the broker's answer to connecting; -1: none yet
    QString error_;
};

} // namespace beacons
