#pragma once
// Runs the built program as a user runs it from a shell: without a display
// unless one is given, with a HOME of the caller's choosing.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace beacons::test {

struct ProgramRun {
    int exitCode = -1; // -1: it crashed or did not end within a minute
    std::string out;
    std::string err;
};

// platform: the Qt platform for the window's QApplication; empty: Qt's choice.
// home: the HOME to run with, and a runtime folder in it; empty: the caller's.
// display: the X display; empty: none.
inline ProgramRun runProgram(const QStringList& arguments, const QString& platform = QString(),
                             const QString& home = QString(), const QString& display = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        // A session of its own: a window started here is not taken for a
        // second copy of one started by another test (one window per session).
        const QString runtime = home + QStringLiteral("/.runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BEACONS_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

} // namespace beacons::test
