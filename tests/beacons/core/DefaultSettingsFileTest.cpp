// The settings file where a user finds it: with HOME pointed at an empty
// folder and no XDG_CONFIG_HOME, as on a fresh account, the default store reads
// and writes ~/.config/Beacons/Beacons.conf, adopts the Beacons.ini of earlier
// builds, and the port map a user writes there by hand reaches the radio link.
// The location is fixed at the first use of the settings in a process, so this
// runs as a program of its own with the environment set before anything else.

#include "SerialLink.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace beacons;

namespace {

QTemporaryDir* home = nullptr;

QString configFolder() {
    return home->filePath(QStringLiteral(".config/Beacons"));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DefaultSettingsFile : public ::testing::Test {
protected:
    void SetUp() override { QDir(configFolder()).removeRecursively(); }
    const QString conf = configFolder() + QStringLiteral("/Beacons.conf");
    const QString ini = configFolder() + QStringLiteral("/Beacons.ini");
};

} // namespace

TEST_F(DefaultSettingsFile, IsBeaconsConfInTheUsersConfigFolder) {
    EXPECT_EQ(QtSettingsStore::defaultFile(), conf);
    {
        QtSettingsStore store;
        store.setValue("Properties", "Grid", "JO65ab");
    }
    EXPECT_TRUE(readFile(conf).contains("Grid=JO65ab"));
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(DefaultSettingsFile, PortMappedByHandReachesTheLink) {
    writeFile(conf, "[Ports]\nCOM3=/dev/ttyS0\n");
    QtSettingsStore store;
    EXPECT_EQ(portDeviceName(store, 3), "/dev/ttyS0");
    EXPECT_EQ(portDeviceName(store, 4), "/dev/ttyUSB3");
}

TEST_F(DefaultSettingsFile, EarlierIniIsAdoptedWhenNoConfExists) {
    writeFile(ini, "[Properties]\nGrid=JO65ab\nCOMPort=3\n");
    {
        QtSettingsStore store;
        EXPECT_EQ(store.value("Properties", "Grid"), "JO65ab");
        EXPECT_EQ(store.value("Properties", "COMPort"), "3");
    }
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_TRUE(readFile(conf).contains("Grid=JO65ab"));
}

TEST_F(DefaultSettingsFile, ExistingConfWinsAndTheIniIsLeftAlone) {
    writeFile(conf, "[Properties]\nGrid=FN30as\n");
    writeFile(ini, "[Properties]\nGrid=JO65ab\n");
    {
        QtSettingsStore store;
        EXPECT_EQ(store.value("Properties", "Grid"), "FN30as");
        store.setValue("Properties", "Palette", "topo.pal");
    }
    EXPECT_EQ(readFile(ini), "[Properties]\nGrid=JO65ab\n");
    EXPECT_TRUE(readFile(conf).contains("Palette=topo.pal"));
}

int main(int argc, char** argv) {
    QTemporaryDir dir;
    home = &dir;
    qputenv("HOME", dir.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
