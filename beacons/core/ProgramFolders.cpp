#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// BEACONS_DATA_FROM_PROGRAM, from the build: where the installed data folder
// lies seen from the installed program's folder ("../share/beacons").

namespace beacons {

ProgramFolders programFolders(const QString& programFolder, const QString& workingFolder,
                              const QString& picturesFolder) {
    const QDir program(programFolder);
    if (QFileInfo::exists(program.filePath(QStringLiteral("Welcome.htm"))))
        return {QDir::cleanPath(programFolder), QDir::cleanPath(workingFolder)};
    return {QDir::cleanPath(program.filePath(QStringLiteral(BEACONS_DATA_FROM_PROGRAM))),
            QDir::cleanPath(QDir(picturesFolder).filePath(QStringLiteral("Beacons")))};
}

ProgramFolders currentProgramFolders() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return programFolders(QCoreApplication::applicationDirPath(), QDir::currentPath(), pictures);
}

} // namespace beacons
