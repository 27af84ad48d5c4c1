#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// BEACONS_DATA_FROM_PROGRAM and BEACONS_BROWSER_FROM_PROGRAM, from the build:
// where the installed data folder and browser module folder lie seen from the
// installed program's folder ("../share/beacons", "../lib/<arch>/beacons"), and
// BEACONS_BROWSER_MODULE_FILE the module's file name.

namespace beacons {

ProgramFolders programFolders(const QString& programFolder, const QString& workingFolder,
                              const QString& picturesFolder) {
    const QDir program(programFolder);
    const QString module = QStringLiteral(BEACONS_BROWSER_MODULE_FILE);
    if (QFileInfo::exists(program.filePath(QStringLiteral("Welcome.htm"))))
        return {QDir::cleanPath(programFolder), QDir::cleanPath(workingFolder),
                QDir::cleanPath(program.filePath(module))};
    return {QDir::cleanPath(program.filePath(QStringLiteral(BEACONS_DATA_FROM_PROGRAM))),
            QDir::cleanPath(QDir(picturesFolder).filePath(QStringLiteral("Beacons"))),
            QDir::cleanPath(
                program.filePath(QStringLiteral(BEACONS_BROWSER_FROM_PROGRAM "/") + module))};
}

ProgramFolders currentProgramFolders() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return programFolders(QCoreApplication::applicationDirPath(), QDir::currentPath(), pictures);
}

} // namespace beacons
