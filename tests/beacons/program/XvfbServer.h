#pragma once
// A virtual X server for one test: Xvfb on a display number it picks itself
// (so tests running side by side never share one), ended with the test.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace beacons::test {

class XvfbServer {
public:
    static bool installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    XvfbServer() {
        // -displayfd: Xvfb chooses a free display and writes its number to standard output
        // once it accepts connections.
        process_.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        constexpr int kStartDeadlineMs = 20000;
        while (display_.isEmpty() && process_.waitForReadyRead(kStartDeadlineMs)) {
            const QString said = QString::fromLatin1(process_.readAllStandardOutput()).trimmed();
            if (!said.isEmpty())
                display_ = QStringLiteral(":") + said;
        }
    }

    ~XvfbServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // ":N", or empty when the server did not start.
    const QString& display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

} // namespace beacons::test
