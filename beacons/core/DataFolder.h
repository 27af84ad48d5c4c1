#pragma once
// The per-user folder where the program keeps what it learns while it runs
// (the history database, the waterfall images): $XDG_DATA_HOME/Beacons, which
// is ~/.local/share/Beacons when XDG_DATA_HOME is not set. It does not depend
// on the application and organisation names the program sets, so tools and
// tests that set none find the same folder.

#include <QString>

namespace beacons {

// The folder's path; it may not exist yet (whoever writes there creates it).
QString userDataFolder();

} // namespace beacons
