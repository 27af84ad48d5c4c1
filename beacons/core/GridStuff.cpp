#include "GridStuff.h"

#include "NumberText.h"

#include <QByteArray>
#include <dlfcn.h>
#include <utility>

namespace beacons {

namespace {

// The library's numbered-entry lookup: ordinal 1..6 -> entry, null otherwise.
// Entries come back as a generic function pointer, to be cast to their own type.
using GenericProc = void (*)();
using EntryLookupFn = GenericProc (*)(uint32_t ordinal);

} // namespace

const std::vector<std::string>& KeyloomLoader::defaultLibraryFiles() {
    // From the library's build: its soname and the name of its development link.
    static const std::vector<std::string> files{KEYLOOM_RUNTIME_FILE, KEYLOOM_LINK_FILE};
    return files;
}

KeyloomLoader::KeyloomLoader(std::vector<std::string> libraryFiles)
    : libraryFiles_(std::move(libraryFiles)) {}

Loc2BearingFn KeyloomLoader::loc2Bearing() {
    if (entry_)
        return entry_;
    for (const std::string& file : libraryFiles_) {
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        auto lookup = reinterpret_cast<EntryLookupFn>(dlsym(handle, kLookupName));
        GenericProc entry = lookup ? lookup(kLoc2BearingOrdinal) : nullptr;
        if (!entry) {
            dlclose(handle);
            continue;
        }
        // The handle is deliberately never closed: the entry stays valid for the
        // program's life.
        entry_ = reinterpret_cast<Loc2BearingFn>(entry);
        return entry_;
    }
    return nullptr;
}

DistBearingResult calcDistBearing(LibraryLoader& loader, const QString& fromLocator,
                                  const QString& toLocator, double& distanceKm, double& bearingDeg,
                                  double& reverseBearingDeg) {
    if (fromLocator.size() != 6 || toLocator.size() != 6)
        return DistBearingResult::NotSixCharacters;
    Loc2BearingFn loc2Bearing = loader.loc2Bearing();
    if (!loc2Bearing)
        return DistBearingResult::NoLibrary;

    // The library reads 8-bit text; its check refuses anything that is not an
    // ASCII letter or digit, so the platform's encoding cannot make a bad
    // locator pass.
    const QByteArray from = fromLocator.toLocal8Bit();
    const QByteArray to = toLocator.toLocal8Bit();
    double d = 0;
    double b = 0;
    const int16_t result = loc2Bearing(from.constData(), to.constData(), &d, &b);
    distanceKm = d;
    bearingDeg = b;
    if (result != 0)
        return DistBearingResult::Rejected;
    reverseBearingDeg = b < 180 ? b + 180 : b - 180;
    return DistBearingResult::Computed;
}

bool populateDistBearingRevBearing(const QString& homeLocator, LibraryLoader& loader,
                                   BeaconTables& tables, bool* homeUsable) {
    if (homeLocator.size() == 6 && !loader.loc2Bearing())
        return false;
    bool usable = true;
    for (int i = 0; i < kBeaconCount; ++i) {
        // Fresh per beacon: a beacon whose locator is refused gets zeros, never
        // the values of the beacon before it.
        double d = 0;
        double b = 0;
        double r = 0;
        const DistBearingResult result =
            calcDistBearing(loader, homeLocator, tables.beaconGrid[i], d, b, r);
        if (result == DistBearingResult::NoLibrary)
            return false;
        usable = usable && result == DistBearingResult::Computed;
        tables.beaconDistKm[i] = roundToInt16(d);
        tables.beaconDistMi[i] = roundToInt16(d * kMilesPerKm);
        tables.beaconBearingSP[i] = roundToInt16(b);
        tables.beaconBearingLP[i] = roundToInt16(r);
    }
    if (homeUsable)
        *homeUsable = usable;
    return true;
}

} // namespace beacons
