#pragma once
// Where the program finds its data (palettes, help pages) and where it writes
// waterfall snapshots unless the user chose a folder.
//
// Two ways of running are told apart by where the program file lies:
//   - from its build folder (build/main/run): the data and the browser module
//     lie beside the program and snapshots go to the working folder, as they
//     always have;
//   - installed (<prefix>/bin/Beacons): the data lies in <prefix>/share/beacons,
//     the browser module in the folder "beacons" of the install layout's
//     library folder (<prefix>/lib/beacons, or lib/<arch>/beacons under /usr),
//     and snapshots go to the user's pictures folder, in a folder "Beacons".

#include <QString>

namespace beacons {

struct ProgramFolders {
    QString data;          // palettes and help pages
    QString snapshots;     // default folder for waterfall snapshots
    QString browserModule; // the browser engine's module file (BrowserView.h)
};

// programFolder: the folder holding the program file; workingFolder: the
// process's working folder; picturesFolder: the user's pictures folder (may be
// empty, then the home folder's "Pictures" is assumed by the caller). The data
// folder is programFolder when it holds the start page "Welcome.htm", else
// programFolder/../share/beacons (cleaned; the path from the installed program
// to its data as the build's install layout has it). The browser module is
// found the same way: beside the program in the build folder, else where the
// install layout puts it.
ProgramFolders programFolders(const QString& programFolder, const QString& workingFolder,
                              const QString& picturesFolder);

// The same for this process (QCoreApplication::applicationDirPath, the working
// folder and QStandardPaths::PicturesLocation).
ProgramFolders currentProgramFolders();

} // namespace beacons
