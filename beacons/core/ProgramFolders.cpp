#include "ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace beacons {

ProgramFolders programFolders(const QString& programFolder, const QString& workingFolder,
                              const QString& picturesFolder) {
    const QDir program(programFolder);
    if (QFileInfo::exists(program.filePath(QStringLiteral("Welcome.htm"))))
        return {QDir::cleanPath(programFolder), QDir::cleanPath(workingFolder)};
    return {QDir::cleanPath(program.filePath(QStringLiteral("../share/beacons"))),
            QDir::cleanPath(QDir(picturesFolder).filePath(QStringLiteral("Beacons")))};
}

ProgramFolders currentProgramFolders() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return programFolders(QCoreApplication::applicationDirPath(), QDir::currentPath(), pictures);
}

} // namespace beacons
