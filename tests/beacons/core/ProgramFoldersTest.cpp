#include "ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace beacons;

TEST(ProgramFolders, BuildFolderAndInstalledLayout) {
    QTemporaryDir root;
    const QDir top(root.path());
    // Run from the build folder: the start page lies beside the program.
    ASSERT_TRUE(top.mkpath("build/main/run"));
    QFile page(top.filePath("build/main/run/Welcome.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // Installed: the program in <prefix>/bin, its data in <prefix>/share/beacons.
    ASSERT_TRUE(top.mkpath("usr/bin"));

    struct Row {
        const char* name;
        QString program;
        ProgramFolders expected;
    };
    const QString work = top.filePath("work");
    const QString pictures = top.filePath("home/Pictures");
    const Row rows[] = {
        {"build folder",
         top.filePath("build/main/run"),
         {top.filePath("build/main/run"), work,
          top.filePath("build/main/run/libbeacons_browser.so")}},
        {"installed",
         top.filePath("usr/bin"),
         {top.filePath("usr/share/beacons"), pictures + "/Beacons", QString()}},
    };
    for (const Row& row : rows) {
        const ProgramFolders got = programFolders(row.program, work, pictures);
        EXPECT_EQ(got.data.toStdString(), row.expected.data.toStdString()) << row.name;
        EXPECT_EQ(got.snapshots.toStdString(), row.expected.snapshots.toStdString()) << row.name;
        if (!row.expected.browserModule.isEmpty()) {
            EXPECT_EQ(got.browserModule.toStdString(), row.expected.browserModule.toStdString())
                << row.name;
        }
    }
    // Installed, the module lies in the program's own folder under the library
    // folder (lib/ or lib/<arch>/, as the install prefix has it).
    const QString installed = programFolders(top.filePath("usr/bin"), work, pictures).browserModule;
    EXPECT_TRUE(installed.startsWith(top.filePath("usr/lib/"))) << installed.toStdString();
    EXPECT_TRUE(installed.endsWith("/beacons/libbeacons_browser.so")) << installed.toStdString();
}
