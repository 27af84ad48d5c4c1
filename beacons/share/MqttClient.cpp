#include "MqttClient.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mutex>

namespace beacons {

namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

MqttClient::MqttClient(BrokerAddress address, QString clientId, Events events, int keepAliveS)
    : address_(std::move(address)), events_(std::move(events)), keepAliveS_(keepAliveS) {
    initLibrary();
    mosq_ = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!mosq_) {
        error_ = QStringLiteral("the MQTT library could not make a client");
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttClient::onPublish);
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* client = static_cast<MqttClient*>(self);
        if (client->events_.message && m && m->topic)
            client->events_.message(
                QByteArray(m->topic),
                QByteArray(static_cast<const char*>(m->payload), m->payloadlen));
    });
}

MqttClient::~MqttClient() {
    if (mosq_) {
        if (connected_)
            mosquitto_disconnect(mosq_);
        mosquitto_destroy(mosq_);
    }
}

void MqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    client->connack_ = rc;
    client->connected_ = rc == 0;
}

void MqttClient::onDisconnect(mosquitto*, void* self, int) {
    static_cast<MqttClient*>(self)->connected_ = false;
}

void MqttClient::onPublish(mosquitto*, void* self, int mid) {
    auto* client = static_cast<MqttClient*>(self);
    if (client->events_.published)
        client->events_.published(mid);
}

bool MqttClient::fail(const QString& what, int rc) {
    error_ = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(mosquitto_strerror(rc)));
    return false;
}

bool MqttClient::connect(int timeoutMs) {
    if (!mosq_)
        return false;
    connected_ = false;
    connack_ = -1;
    if (!address_.user.isEmpty() || !address_.password.isEmpty()) {
        const QByteArray user = address_.user.toUtf8();
        const QByteArray password = address_.password.toUtf8();
        const int rc = mosquitto_username_pw_set(
            mosq_, user.constData(), password.isEmpty() ? nullptr : password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("setting the user name"), rc);
    }
    if (address_.tls) {
        if (!address_.caFile.isEmpty() && !QFile::exists(address_.caFile)) {
            error_ = QStringLiteral("the CA file %1 does not exist").arg(address_.caFile);
            return false;
        }
        const QByteArray caFile = QFile::encodeName(address_.caFile);
        const int rc = mosquitto_tls_set(mosq_, caFile.isEmpty() ? nullptr : caFile.constData(),
                                         caFile.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr,
                                         nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("setting up TLS"), rc);
    }
    const QByteArray host = address_.host.toUtf8();
    int rc = mosquitto_connect(mosq_, host.constData(), address_.port, keepAliveS_);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (rc == MOSQ_ERR_ERRNO)
            error_ = QStringLiteral("%1 cannot be reached: %2")
                         .arg(address_.display(), QString::fromLocal8Bit(strerror(errno)));
        else if (rc == MOSQ_ERR_TLS)
            error_ = QStringLiteral("%1: the TLS handshake failed (certificate not trusted?)")
                         .arg(address_.display());
        else
            fail(QStringLiteral("%1 cannot be reached").arg(address_.display()), rc);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (connack_ < 0) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) {
            error_ = QStringLiteral("%1 did not answer within %2 s")
                         .arg(address_.display())
                         .arg(timeoutMs / 1000.0);
            return false;
        }
        rc = mosquitto_loop(mosq_, int(std::min<qint64>(left, 100)), 1);
        if (rc != MOSQ_ERR_SUCCESS && connack_ < 0) {
            if (rc == MOSQ_ERR_TLS)
                error_ = QStringLiteral("%1: the TLS handshake failed (certificate not trusted?)")
                             .arg(address_.display());
            else
                fail(QStringLiteral("%1 closed the connection").arg(address_.display()), rc);
            return false;
        }
    }
    if (connack_ != 0) {
        error_ =
            QStringLiteral("%1 refused the connection: %2")
                .arg(address_.display(), QString::fromUtf8(mosquitto_connack_string(connack_)));
        return false;
    }
    error_.clear();
    return true;
}

bool MqttClient::publish(const QByteArray& topic, const QByteArray& payload, int qos, int* mid) {
    const int rc = mosquitto_publish(mosq_, mid, topic.constData(), int(payload.size()),
                                     payload.constData(), qos, false);
    if (rc != MOSQ_ERR_SUCCESS)
        return fail(QStringLiteral("sending"), rc);
    return true;
}

bool MqttClient::subscribe(const QByteArray& pattern, int qos) {
    const int rc = mosquitto_subscribe(mosq_, nullptr, pattern.constData(), qos);
    if (rc != MOSQ_ERR_SUCCESS)
        return fail(QStringLiteral("subscribing"), rc);
    return true;
}

bool MqttClient::loop(int timeoutMs) {
    const int rc = mosquitto_loop(mosq_, timeoutMs, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        connected_ = false;
        return fail(QStringLiteral("the connection to %1 was lost").arg(address_.display()), rc);
    }
    if (!connected_) {
        error_ = QStringLiteral("the connection to %1 was lost").arg(address_.display());
        return false;
    }
    return true;
}

void MqttClient::disconnect() {
    if (mosq_ && connected_) {
        mosquitto_disconnect(mosq_);
        mosquitto_loop(mosq_, 10, 1);
    }
    connected_ = false;
}

} // namespace beacons
