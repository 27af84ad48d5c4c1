#pragma once
// Distance and bearing from the home station to every beacon, worked out by the
// signal library's LOC2BEARING, and the run-time binding to that library.
//
// The library is not linked: it is loaded by file name at the first
// computation and its entry is bound by number (ordinal 6), so the program
// starts and runs without it, only without distances.

#include "BeaconTables.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace beacons {

// The calling convention of the library's entries: stdcall on 32-bit Windows,
// the platform's C convention everywhere else.
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define BEACONS_KEYLOOM_CALL __stdcall
#else
#define BEACONS_KEYLOOM_CALL
#endif

// LOC2BEARING(fromLocator, toLocator, distanceKm, bearingDeg): great-circle
// distance (km) and initial bearing (degrees clockwise from true north) between
// the centres of two NUL-terminated six-character Maidenhead locators. Returns 0
// and writes both outputs when both locators are valid; otherwise 1 (first
// invalid), 2 (second invalid) or 3 (both), leaving the outputs untouched.
using Loc2BearingFn = int16_t(BEACONS_KEYLOOM_CALL*)(const char* fromLocator, const char* toLocator,
                                                     double* distanceKm, double* bearingDeg);

// Finds LOC2BEARING for the distance computation.
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // The bound entry, loading the library on the first call; null when the
    // library or its entry cannot be found (asked again on the next call).
    virtual Loc2BearingFn loc2Bearing() = 0;
};

// The real binding: loads the signal library with the platform's loader and
// binds ordinal 6 through the library's numbered-entry lookup. Once bound, the
// library stays loaded until the program ends, also after this object is gone,
// since the bound entry may still be held elsewhere.
class KeyloomLoader : public LibraryLoader {
public:
    // The library's entry that maps an ordinal 1..6 to its function.
    static constexpr const char* kLookupName = "KeyloomEntry";
    static constexpr uint32_t kLoc2BearingOrdinal = 6;

    // File names without a folder, in the order they are tried: the run-time
    // name (libkeyloom.so.1), then the development link (libkeyloom.so). The
    // platform's ordinary search finds them (the program's run path names the
    // library's folder). The run-time name comes first: an installed system
    // need not have the development link, and the link may name a later
    // library whose entries differ.
    static const std::vector<std::string>& defaultLibraryFiles();

    // libraryFiles: what to load, tried in order until one loads and binds; a
    // path with a folder restricts the search to that folder (tests use
    // folders of their own).
    explicit KeyloomLoader(std::vector<std::string> libraryFiles = defaultLibraryFiles());

    Loc2BearingFn loc2Bearing() override;

private:
    std::vector<std::string> libraryFiles_;
    Loc2BearingFn entry_ = nullptr;
};

// Outcome of one calcDistBearing call.
enum class DistBearingResult {
    NotSixCharacters, // a locator is not six characters long; nothing written
    Computed,         // the library accepted both locators; all three written
    Rejected,         // the library refused a locator; distance and bearing are 0
    NoLibrary,        // the library or its entry is missing; nothing written
};

// Distance (km), bearing and reverse bearing (degrees) from fromLocator to
// toLocator. When either locator is not exactly six characters long nothing is
// written. Otherwise the library's distance and bearing are written whatever its
// result, so both are 0 after a refusal; reverseBearingDeg is written only when
// the library accepted both: bearing + 180 below 180, bearing - 180 from 180 up.
DistBearingResult calcDistBearing(LibraryLoader& loader, const QString& fromLocator,
                                  const QString& toLocator, double& distanceKm, double& bearingDeg,
                                  double& reverseBearingDeg);

// Statute miles per kilometre, as the distance table has always used it.
constexpr double kMilesPerKm = 0.6213712;

// Refills beaconDistKm, beaconDistMi, beaconBearingSP and beaconBearingLP of
// every beacon from homeLocator (the station dialog's locator text) and
// tables.beaconGrid, each value rounded to the nearest whole number, halves to
// even. An unusable home locator (not six characters, or refused by the library)
// gives 0 everywhere; then *homeUsable (when given) is set false, and true when
// the library accepted the home locator for every beacon. Returns false, with the
// tables and *homeUsable left as they were, when the library or its entry cannot
// be found.
bool populateDistBearingRevBearing(const QString& homeLocator, LibraryLoader& loader,
                                   BeaconTables& tables, bool* homeUsable = nullptr);

} // namespace beacons
