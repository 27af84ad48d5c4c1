#pragma once
// Saving a waterfall as a Windows bitmap file in the working folder. A file that
// cannot be written never stops the program: the caller gets a message naming the
// file and the reason, to show as a warning.

#include <QImage>
#include <QString>
#include <cstdint>

namespace beacons {

class Clock;

struct SnapshotResult {
    QString filePath; // absolute path of the file written or attempted
    QString error;    // empty on success; otherwise a sentence for the user
    bool ok() const { return error.isEmpty(); }
};

// Writes `image` as a 24-bit BMP to `filePath`. The file is written under a temporary
// name and renamed over the old one only when complete, so a failed save (disk full)
// leaves an existing snapshot of that name untouched.
SnapshotResult saveBitmap(const QImage& image, const QString& filePath);

// Saves the waterfall of band 0 to 4 shown under the frame caption `caption`, named by
// snapshotName from one reading of `clock`, into `folder`, which is created when missing.
SnapshotResult saveSnapshot(const QImage& image, const QString& caption, int16_t band,
                            const Clock& clock, const QString& folder);

} // namespace beacons
