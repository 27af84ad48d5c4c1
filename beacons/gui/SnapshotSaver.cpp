#include "SnapshotSaver.h"

#include "Clock.h"
#include "SnapshotName.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace beacons {

namespace {

SnapshotResult failed(const QString& path, const QString& reason) {
    return {path, QObject::tr("The waterfall could not be saved to \"%1\": %2.")
                      .arg(QDir::toNativeSeparators(path), reason)};
}

} // namespace

SnapshotResult saveBitmap(const QImage& image, const QString& filePath) {
    const QString path = QFileInfo(filePath).absoluteFilePath();
    if (image.isNull())
        return failed(path, QObject::tr("there is no picture to save"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        // A device error (disk full) explains more than the writer's own message.
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return failed(path, reason);
    }
    if (!file.commit())
        return failed(path, file.errorString());
    return {path, QString()};
}

SnapshotResult saveSnapshot(const QImage& image, const QString& caption, int16_t band,
                            const Clock& clock, const QString& folder) {
    const QString name = snapshotName(caption, band, clock.now());
    // The default folder of an installed program (Pictures/Beacons) may not exist yet.
    QDir().mkpath(folder);
    return saveBitmap(image, QDir(folder).filePath(name));
}

} // namespace beacons
