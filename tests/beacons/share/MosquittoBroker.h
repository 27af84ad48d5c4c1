#pragma once
// A real mosquitto broker for a test: on a free loopback port, with a password
// file (user "station", password "s3cret pass"), optionally with TLS under a
// CA and a server certificate made by openssl for the test. Stopped and
// started again on the same port when a test asks; ended with the test.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace beacons::test {

class MosquittoBroker {
public:
    static constexpr const char* kUser = "station";
    static constexpr const char* kPassword = "s3cret pass";

    enum class Security { Plain, Tls };

    explicit MosquittoBroker(Security security = Security::Plain) : security_(security) {
        port_ = freePort();
        const QString passwords = dir_.filePath(QStringLiteral("passwords"));
        ok_ = run(QStringLiteral("mosquitto_passwd"),
                  {QStringLiteral("-c"), QStringLiteral("-b"), passwords,
                   QString::fromLatin1(kUser), QString::fromLatin1(kPassword)});
        QStringList config = {
            QStringLiteral("listener %1 127.0.0.1").arg(port_),
            QStringLiteral("allow_anonymous false"),
            QStringLiteral("password_file %1").arg(passwords),
            // Sessions and queued messages survive a restart of the broker.
            QStringLiteral("persistence true"),
            QStringLiteral("persistence_location %1/").arg(dir_.path()),
            QStringLiteral("max_queued_messages 100000"),
            QStringLiteral("log_dest none"),
            // Started by root, mosquitto would become user "mosquitto", who
            // cannot read the test's folder: it stays the user running the test.
            QStringLiteral("user %1").arg(QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)),
        };
        if (security_ == Security::Tls) {
            ok_ = ok_ && makeCertificates();
            config << QStringLiteral("cafile %1").arg(caFile())
                   << QStringLiteral("certfile %1").arg(dir_.filePath(QStringLiteral("server.pem")))
                   << QStringLiteral("keyfile %1").arg(dir_.filePath(QStringLiteral("server.key")));
        }
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        ok_ = ok_ && conf.open(QIODevice::WriteOnly) &&
              conf.write(config.join(QLatin1Char('\n')).toUtf8() + '\n') > 0;
        conf.close();
        ok_ = ok_ && start();
    }
    ~MosquittoBroker() { stop(); }

    bool ok() const { return ok_; }
    int port() const { return port_; }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    // The URL a client is given, with the user and password in it.
    QString url() const {
        return QStringLiteral("%1://%2:%3@127.0.0.1:%4")
            .arg(security_ == Security::Tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"),
                 QString::fromLatin1(kUser), QStringLiteral("s3cret%20pass"))
            .arg(port_);
    }
    // Options for mosquitto_sub and mosquitto_pub.
    QStringList clientOptions() const {
        QStringList options{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("-p"), QString::number(port_),
                            QStringLiteral("-u"), QString::fromLatin1(kUser),
                            QStringLiteral("-P"), QString::fromLatin1(kPassword)};
        if (security_ == Security::Tls)
            options << QStringLiteral("--cafile") << caFile();
        return options;
    }

    // Starts the broker and waits until it takes connections.
    bool start() {
        process_.setProgram(QStringLiteral("mosquitto"));
        process_.setArguments(
            {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
            if (probe.waitForConnected(200))
                return true;
            if (process_.state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    // Ends the broker as a service manager does (it saves its sessions).
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    static int freePort() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }
    bool run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(program, arguments);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString()
                          << " failed: " << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }
    bool makeCertificates() {
        const QString ext = dir_.filePath(QStringLiteral("server.ext"));
        QFile f(ext);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") <= 0)
            return false;
        f.close();
        const QStringList ec{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        return run(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Beacons test CA")}) &&
               run(QStringLiteral("openssl"),
                   QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                   QStringLiteral("-out"), QStringLiteral("server.csr"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
               run(QStringLiteral("openssl"),
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), ext});
    }

    Security security_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    bool ok_ = false;
};

// mosquitto_sub run for a test: every message of the topics as "topic payload"
// lines, in a session of its own kept by the broker (QoS 1), so that nothing
// sent while it was away is missed.
class MessageSink {
public:
    MessageSink(const MosquittoBroker& broker, const QString& topic) {
        process_.setProgram(QStringLiteral("mosquitto_sub"));
        process_.setArguments(broker.clientOptions() +
                              QStringList{QStringLiteral("-t"), topic, QStringLiteral("-q"),
                                          QStringLiteral("1"), QStringLiteral("-c"),
                                          QStringLiteral("-i"), QStringLiteral("sink"),
                                          QStringLiteral("-v")});
        process_.start();
        process_.waitForStarted(5000);
        // Subscribed once the broker knows the session: give it a moment.
        QThread::msleep(500);
    }
    ~MessageSink() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Lines received so far, waiting up to timeoutMs for at least `count`.
    QList<QByteArray> lines(int count, int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (lines_.size() < count && timer.elapsed() < timeoutMs) {
            process_.waitForReadyRead(100);
            buffer_ += process_.readAllStandardOutput();
            while (buffer_.contains('\n')) {
                const qsizetype end = buffer_.indexOf('\n');
                lines_ << buffer_.left(end);
                buffer_.remove(0, end + 1);
            }
        }
        return lines_;
    }

private:
    QProcess process_;
    QByteArray buffer_;
    QList<QByteArray> lines_;
};

} // namespace beacons::test
