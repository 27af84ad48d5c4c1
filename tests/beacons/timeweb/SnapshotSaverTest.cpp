#include "SnapshotSaver.h"
#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacons;

namespace {

// A waterfall-like picture, 41 x 475 pixels, every pixel different from its neighbours.
QImage waterfall(int seed) {
    QImage img(41, 475, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 3) & 255, (x * y + seed) & 255));
    return img;
}

QImage readBack(const QString& path) {
    return QImage(path, "bmp").convertToFormat(QImage::Format_RGB32);
}

const SettableClock kMarch15{QDateTime(QDate(2002, 3, 15), QTime(12, 34, 56))};

} // namespace

TEST(SnapshotSaver, WritesBitmapUnderSnapshotNameAndReplacesOldOne) {
    QTemporaryDir dir;
    const QImage first = waterfall(1);
    const SnapshotResult r = saveSnapshot(first, "4U1UN   8765 km", 0, kMarch15, dir.path());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.filePath, dir.filePath("4U1UN -14MHz-020315-1234.bmp"));

    QFile f(r.filePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(2), "BM");
    f.close();
    EXPECT_EQ(readBack(r.filePath), first);

    // A second click within the same minute writes the same name over the first.
    const QImage second = waterfall(2);
    ASSERT_TRUE(saveSnapshot(second, "4U1UN   8765 km", 0, kMarch15, dir.path()).ok());
    EXPECT_EQ(readBack(r.filePath), second);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SnapshotSaver, BeforeAnyBeaconIsPickedNameStartsWithDash) {
    QTemporaryDir dir;
    QImage black(42, 475, QImage::Format_RGB32);
    black.fill(Qt::black);
    const SnapshotResult r = saveSnapshot(black, "Waterfalls", 4, kMarch15, dir.path());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("-28MHz-020315-1234.bmp")));
    EXPECT_EQ(readBack(r.filePath), black);
}

TEST(SnapshotSaver, UnwritableTargetReportsFileAndReasonAndKeepsOldFile) {
    QTemporaryDir dir;
    const QString name = "VE8AT -18MHz-020315-1234.bmp";
    // A folder where the file should go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    SnapshotResult r = saveSnapshot(waterfall(3), "VE8AT 1", 1, kMarch15, dir.path());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(name)) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(name)).isDir());

    // The working folder is a regular file, so nothing below it can be created.
    const QString notAFolder = dir.filePath("plain-file");
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep me");
    plain.close();
    r = saveSnapshot(waterfall(3), "VE8AT 1", 1, kMarch15, notAFolder);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(name)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("Not a directory")) << r.error.toStdString();
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "keep me");
}
