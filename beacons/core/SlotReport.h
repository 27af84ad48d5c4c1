#pragma once
// What was measured of one beacon's ten-second turn on one band: the record the
// detector produces, the history keeps, the propagation view shows and the CSV
// export writes. One report per slot on the watched band, heard or not.
//
// A value that could not be estimated is NaN (frequency and offset when nothing
// was found, an SNR where no estimate exists); the export writes it as an empty
// field.

#include <QString>
#include <array>
#include <cstdint>
#include <limits>

namespace beacons {

// Where the audio of a report came from. The numbers are stored in the history
// database: keep them.
enum class ReportSource : int {
    SoundCard = 0, // a sound card input
    WavFile = 1,   // a recording analysed, its slots at the times it was recorded
    Simulated = 2, // the simulated receiver: never mixed with real reception
    Playback = 3,  // a recording played as the window's input: its slots are stamped
                   // with the time it was played, not when it was received, so it is
                   // kept apart from real reception as the simulated receiver is
};
constexpr int kReportSourceCount = 4;

// The four dashes after the callsign, at 100 W, 10 W, 1 W and 0.1 W.
constexpr int kDashCount = 4;

struct SlotReport {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    int64_t slotStartUtc = 0; // seconds since 1970-01-01 00:00 UTC, a multiple of 10
    int band = 0;             // 0..4 (14, 18, 21, 24, 28 MHz)
    int beacon = 0;           // 0..17
    ReportSource source = ReportSource::SoundCard;
    QString sourceName; // the sound card's name or the recording's path (not exported)

    double frequencyHz = kNone; // audio frequency of the carrier found, Hz
    double offsetMs = kNone;    // keying found minus keying expected, ms (later: positive)
    double snrCallDb = kNone;   // SNR of the callsign, dB in 2500 Hz
    std::array<double, kDashCount> snrDashDb{kNone, kNone, kNone, kNone};
    std::array<bool, kDashCount> heard{};

    // The station that heard it: empty for this station's own reports, a
    // callsign for a report shared by another station.
    QString station;

    // The beacon found over several visits together (the last visits of the
    // same beacon on the same band, aligned): how many visits (0: none
    // combined), the SNR of the 100 W dash over them (dB in 2500 Hz, kNone
    // where not measured) and whether it was heard so.
    int stackVisits = 0;
    double stackSnr100wDb = kNone;
    bool stackHeard100w = false;

    // The weakest dash heard in sequence from the 100 W one: -1 none, 0 (100 W)
    // to 3 (0.1 W). A dash heard after one that was not does not count.
    int levelHeard() const {
        int level = -1;
        while (level + 1 < kDashCount && heard[static_cast<size_t>(level + 1)])
            ++level;
        return level;
    }
    bool isSimulated() const { return source == ReportSource::Simulated; }
    // Live reception of this station: a sound card or a recording analysed at
    // the times it was recorded; not the simulated receiver, not a recording
    // played as the input.
    bool isReceived() const {
        return source == ReportSource::SoundCard || source == ReportSource::WavFile;
    }
};

// Transmit power of dash 0..3 in watts (100, 10, 1, 0.1); 0 for any other index,
// which is how "none" is written.
inline double dashWatts(int dash) {
    constexpr double kWatts[kDashCount] = {100.0, 10.0, 1.0, 0.1};
    return dash >= 0 && dash < kDashCount ? kWatts[dash] : 0.0;
}

} // namespace beacons
