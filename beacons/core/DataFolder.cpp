#include "DataFolder.h"

#include <QStandardPaths>

namespace beacons {

QString userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Beacons");
}

} // namespace beacons
