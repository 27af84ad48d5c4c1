#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacons;

namespace {

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SettingsStore, KeysMatchWithoutRegardToCase) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    writeFile(ini, "[Properties]\npalette=volcano.pal\ncurrentradio=\" 4\"\n");
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(store.value("Properties", "Palette"), "volcano.pal");
        EXPECT_EQ(store.value("Properties", "CurrentRadio"), " 4");
        EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
        // Written under two spellings: one key remains, with the last spelling.
        store.setValue("Properties", "currentRadio", " 1");
        store.setValue("Properties", "CurrentRadio", " 2");
    }
    QSettings raw(ini, QSettings::IniFormat);
    raw.beginGroup("Properties");
    QStringList radioKeys;
    for (const QString& k : raw.childKeys())
        if (k.compare("currentradio", Qt::CaseInsensitive) == 0)
            radioKeys << k;
    EXPECT_EQ(radioKeys, QStringList{"CurrentRadio"});
    EXPECT_EQ(raw.value("CurrentRadio").toString(), " 2");
}

TEST(SettingsStore, ValuesWithBlanksAndCommasRoundTrip) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    {
        QtSettingsStore store(ini);
        store.setValue("Properties", "RadioSettings", "9600,N,8,1");
        store.setValue("Properties", "COMPort", " 3");
        store.setValue("Properties", "Palette", "");
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(again.value("Properties", "RadioSettings"), "9600,N,8,1");
    EXPECT_EQ(again.value("Properties", "COMPort"), " 3");
    EXPECT_EQ(again.value("Properties", "Palette", "x"), "");
}

TEST(SettingsStore, HandEditedCommaListReadsAsText) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    writeFile(ini, "[Properties]\nRadioSettings=9600,N,8,1\n");
    QtSettingsStore store(ini);
    EXPECT_EQ(store.value("Properties", "RadioSettings"), "9600,N,8,1");
}

TEST(SettingsStore, StoreThatCannotBeReadGivesDefaults) {
    QTemporaryDir dir;
    // A folder where the settings file should be: nothing can be read from it.
    const QString ini = dir.filePath("Beacons.conf");
    ASSERT_TRUE(QDir().mkpath(ini));
    QtSettingsStore store(ini);
    EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
    EXPECT_EQ(store.value("Properties", "CurrentRadio"), "");
    store.setValue("Properties", "Grid", "JO65ab"); // must not crash or throw
    store.sync();
}

TEST(SettingsStore, MissingFolderIsCreatedOnWrite) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("sub/Beacons.conf");
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
        store.setValue("Properties", "Grid", "JO65ab");
    }
    EXPECT_TRUE(readFile(ini).contains("Grid=JO65ab"));
}

TEST(MemorySettingsStore, SameCaseRules) {
    MemorySettingsStore store;
    store.setValue("Properties", "currentRadio", " 0");
    store.setValue("properties", "CurrentRadio", " 3");
    EXPECT_EQ(store.keys("Properties"), QStringList{"CurrentRadio"});
    EXPECT_EQ(store.value("PROPERTIES", "CURRENTRADIO"), " 3");
    EXPECT_EQ(store.value("Properties", "Palette", "none"), "none");
}
