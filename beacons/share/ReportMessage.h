#pragma once
// One slot report as an MQTT message between Beacons stations: its topic, its
// JSON payload, and the checks every message from the network passes before
// anything of it is kept.
//
// Topic: PREFIX/v1/BAND_MHZ/BEACON/GRID4, e.g. beacons/v1/14/4U1UN/JN58
//   PREFIX   the configured prefix (default "beacons"); characters that would
//            add a level or act as a wildcard ('/', '+', '#') and blanks or
//            control characters become '_'
//   BAND_MHZ 14, 18, 21, 24 or 28
//   BEACON   the beacon's callsign
//   GRID4    the first four characters of the reporting station's locator,
//            letters in capitals
//
// Payload: one JSON object, UTF-8, fields in this order:
//   v             1 (the payload's version; another number is refused)
//   station       the reporting station's callsign: 1 to 16 of A-Z 0-9 /
//   locator       its Maidenhead locator, six characters (JN58td)
//   utc           slot start, "2026-01-01T12:00:00Z" (a multiple of 10 s)
//   band_mhz      14, 18, 21, 24 or 28
//   beacon        the beacon's callsign, one of the eighteen
//   source        "soundcard" or "wav" (a recording analysed at its own times)
//   frequency_hz  audio frequency of the carrier found, Hz (0..4000), or null
//   offset_ms     keying found minus keying expected, ms (-10000..10000), or null
//   snr_call_db   SNR of the callsign, dB in 2500 Hz (-60..80), or null
//   snr_db        [100 W, 10 W, 1 W, 0.1 W] dash SNRs, dB (-60..80) or null each
//   heard         [100 W, 10 W, 1 W, 0.1 W] dash heard, booleans
//   level_w       weakest dash heard in sequence from 100 W: 100, 10, 1, 0.1, or 0
//   program       {"name": "Beacons", "version": "1.0"}
// Values are rounded as the history keeps them (tenths of dB and Hz, whole ms).

#include "SlotReport.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace beacons {

constexpr int kReportMessageVersion = 1;
// Longer payloads are refused unread.
constexpr int kMaxReportPayloadBytes = 64 * 1024;
// A slot start further ahead of the receiving clock than this is refused (s).
constexpr int64_t kMaxReportAheadSeconds = 24 * 3600;
// Every SNR of a message lies in this range (dB).
constexpr double kMinReportSnrDb = -60.0;
constexpr double kMaxReportSnrDb = 80.0;
constexpr int kMaxStationLength = 16;

// The sending station and program, as they go into every payload.
struct ReportSender {
    QString station;                                 // callsign, capitals
    QString locator;                                 // six-character Maidenhead locator
    QString programName = QStringLiteral("Beacons"); //
    QString programVersion;                          // e.g. "1.0"
};

// The prefix as it goes into a topic: "beacons" when empty, one level always.
QString topicPrefixLevel(const QString& prefix);
// Whether text is a callsign a message may carry (1 to 16 of A-Z 0-9 /).
bool isValidStation(const QString& text);
// Whether text is a six-character Maidenhead locator (either case).
bool isValidLocator(const QString& text);

// The topic of a report sent by a station at locator (valid, six characters).
QByteArray reportTopic(const QString& prefix, const SlotReport& report, const QString& locator);
// What a subscriber subscribes to: PREFIX/v1/#.
QByteArray reportSubscription(const QString& prefix);

// Whether a report may go out at all: this station's own received report (a
// sound card or a recording analysed), never the simulated receiver's or a
// recording played as the input, nor another station's.
inline bool isShareable(const SlotReport& report) {
    return report.isReceived() && report.station.isEmpty();
}
// Whether the sender can send (a valid callsign and locator).
bool canSend(const ReportSender& sender);

QByteArray reportPayload(const SlotReport& report, const ReportSender& sender);

// Why a message was refused. Counted per kind by the subscriber.
enum class MessageFault {
    None,
    TooLarge,       // payload over kMaxReportPayloadBytes
    NotJson,        // not JSON, or not one object
    UnknownVersion, // v is not 1
    MissingField,   // a field is missing
    WrongType,      // a field has the wrong JSON type (or an array the wrong length)
    OutOfRange,     // a value out of range: band, beacon, SNR, locator, station, source...
    InFuture,       // slot start more than a day ahead of the receiving clock
    WrongTopic,     // the topic does not agree with the payload
};
constexpr int kMessageFaultCount = 9;
const char* messageFaultName(MessageFault fault);

struct ReceivedReport {
    MessageFault fault = MessageFault::None;
    QString detail;    // which field, for a log; empty when accepted
    SlotReport report; // station set to the sender's callsign
    QString locator;   // the sender's locator as sent
    bool ok() const { return fault == MessageFault::None; }
};

// Checks and reads one message. topic: as received (compared with the topic
// the payload's values give under prefix); nowUtc: the receiving clock, s
// since 1970.
ReceivedReport readReportMessage(const QString& prefix, const QByteArray& topic,
                                 const QByteArray& payload, int64_t nowUtc);

} // namespace beacons
