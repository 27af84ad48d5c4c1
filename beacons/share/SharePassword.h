#pragma once
// Where the broker's password is kept when the desktop offers no keyring: a
// file only the user can read and write (mode 0600),
// ~/.config/Beacons/mqtt-password (under $XDG_CONFIG_HOME when set), holding
// the password alone. Never in the settings file.

#include <QString>

namespace beacons {

QString sharePasswordFile();
// The password in the file; empty when there is none or it cannot be read.
QString readSharePasswordFile(const QString& path = sharePasswordFile());
// Writes the password (an empty one removes the file), mode 0600 from the
// start. False with *error set when it cannot be written.
bool writeSharePasswordFile(const QString& password, QString* error,
                            const QString& path = sharePasswordFile());

} // namespace beacons
