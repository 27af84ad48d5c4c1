#include "ReportMessage.h"

#include "BeaconTables.h"
#include "ReportUnits.h"
#include "UtcText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace beacons {

namespace {

constexpr int kBandMhz[kBandCount] = {14, 18, 21, 24, 28};
constexpr double kMaxFrequencyHz = 4000.0;
constexpr double kMaxOffsetMs = 10000.0;

const char* sourceText(ReportSource source) {
    return source == ReportSource::WavFile ? "wav" : "soundcard";
}

// A JSON string of text that needs no escaping (callsigns, locators, versions
// are checked ASCII); anything else is escaped by Qt.
void appendString(QByteArray& out, const QString& text) {
    out += QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

void appendTenthsOrNull(QByteArray& out, double value) {
    if (const auto tenths = tenthsOf(value))
        out += formatTenths(*tenths);
    else
        out += "null";
}

struct Reader {
    const QJsonObject& object;
    ReceivedReport& result;

    bool fail(MessageFault fault, const char* field) {
        result.fault = fault;
        result.detail = QString::fromLatin1(field);
        return false;
    }
    bool get(const char* field, QJsonValue::Type type, QJsonValue* value) {
        const auto it = object.constFind(QLatin1String(field));
        if (it == object.constEnd())
            return fail(MessageFault::MissingField, field);
        if (it->type() != type)
            return fail(MessageFault::WrongType, field);
        *value = *it;
        return true;
    }
    // A number or null (NaN) within [low, high].
    bool measured(const QJsonValue& v, const char* field, double low, double high, double* out) {
        if (v.isNull()) {
            *out = SlotReport::kNone;
            return true;
        }
        if (!v.isDouble())
            return fail(MessageFault::WrongType, field);
        const double d = v.toDouble();
        if (!(d >= low && d <= high))
            return fail(MessageFault::OutOfRange, field);
        *out = d;
        return true;
    }
    bool measured(const char* field, double low, double high, double* out) {
        const auto it = object.constFind(QLatin1String(field));
        if (it == object.constEnd())
            return fail(MessageFault::MissingField, field);
        return measured(*it, field, low, high, out);
    }
};

} // namespace

QString topicPrefixLevel(const QString& prefix) {
    QString level = prefix.trimmed();
    if (level.isEmpty())
        return QStringLiteral("beacons");
    for (QChar& c : level) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') ||
            c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return level;
}

bool isValidStation(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxStationLength)
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/'))
            return false;
    }
    return true;
}

bool isValidLocator(const QString& text) {
    if (text.size() != 6)
        return false;
    const QString t = text.toUpper();
    auto within = [&t](int i, char low, char high) {
        const ushort u = t[i].unicode();
        return u >= ushort(low) && u <= ushort(high);
    };
    return within(0, 'A', 'R') && within(1, 'A', 'R') && within(2, '0', '9') &&
           within(3, '0', '9') && within(4, 'A', 'X') && within(5, 'A', 'X');
}

QByteArray reportTopic(const QString& prefix, const SlotReport& report, const QString& locator) {
    if (report.band < 0 || report.band >= kBandCount || report.beacon < 0 ||
        report.beacon >= kBeaconCount)
        return {};
    QByteArray topic = topicPrefixLevel(prefix).toUtf8();
    topic += "/v1/";
    topic += QByteArray::number(kBandMhz[report.band]);
    topic += '/';
    topic += kBeacons[size_t(report.beacon)].call;
    topic += '/';
    topic += locator.left(4).toUpper().toLatin1();
    return topic;
}

QByteArray reportSubscription(const QString& prefix) {
    return topicPrefixLevel(prefix).toUtf8() + "/v1/#";
}

bool canSend(const ReportSender& sender) {
    return isValidStation(sender.station) && isValidLocator(sender.locator);
}

QByteArray reportPayload(const SlotReport& r, const ReportSender& sender) {
    QByteArray out;
    out.reserve(400);
    out += "{\"v\":";
    out += QByteArray::number(kReportMessageVersion);
    out += ",\"station\":";
    appendString(out, sender.station);
    out += ",\"locator\":";
    appendString(out, sender.locator);
    out += ",\"utc\":\"";
    out += formatUtc(r.slotStartUtc).toLatin1();
    out += "\",\"band_mhz\":";
    out += QByteArray::number(r.band >= 0 && r.band < kBandCount ? kBandMhz[r.band] : 0);
    out += ",\"beacon\":\"";
    if (r.beacon >= 0 && r.beacon < kBeaconCount)
        out += kBeacons[size_t(r.beacon)].call;
    out += "\",\"source\":\"";
    out += sourceText(r.source);
    out += "\",\"frequency_hz\":";
    appendTenthsOrNull(out, r.frequencyHz);
    out += ",\"offset_ms\":";
    if (const auto ms = wholeOf(r.offsetMs))
        out += QByteArray::number(qlonglong(*ms));
    else
        out += "null";
    out += ",\"snr_call_db\":";
    appendTenthsOrNull(out, r.snrCallDb);
    out += ",\"snr_db\":[";
    for (int d = 0; d < kDashCount; ++d) {
        if (d > 0)
            out += ',';
        appendTenthsOrNull(out, r.snrDashDb[size_t(d)]);
    }
    out += "],\"heard\":[";
    for (int d = 0; d < kDashCount; ++d) {
        if (d > 0)
            out += ',';
        out += r.heard[size_t(d)] ? "true" : "false";
    }
    out += "],\"level_w\":";
    out += QByteArray::number(dashWatts(r.levelHeard()), 'g', 3);
    out += ",\"program\":{\"name\":";
    appendString(out, sender.programName);
    out += ",\"version\":";
    appendString(out, sender.programVersion);
    out += "}}";
    return out;
}

const char* messageFaultName(MessageFault fault) {
    switch (fault) {
    case MessageFault::None:
        return "accepted";
    case MessageFault::TooLarge:
        return "too large";
    case MessageFault::NotJson:
        return "not JSON";
    case MessageFault::UnknownVersion:
        return "unknown version";
    case MessageFault::MissingField:
        return "missing field";
    case MessageFault::WrongType:
        return "wrong type";
    case MessageFault::OutOfRange:
        return "out of range";
    case MessageFault::InFuture:
        return "in the future";
    case MessageFault::WrongTopic:
        return "wrong topic";
    }
    return "";
}

ReceivedReport readReportMessage(const QString& prefix, const QByteArray& topic,
                                 const QByteArray& payload, int64_t nowUtc) {
    ReceivedReport result;
    if (payload.size() > kMaxReportPayloadBytes) {
        result.fault = MessageFault::TooLarge;
        return result;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        result.fault = MessageFault::NotJson;
        return result;
    }
    const QJsonObject object = document.object();
    Reader in{object, result};
    SlotReport& r = result.report;
    QJsonValue v;

    if (!in.get("v", QJsonValue::Double, &v))
        return result;
    if (v.toDouble() != kReportMessageVersion) {
        in.fail(MessageFault::UnknownVersion, "v");
        return result;
    }
    if (!in.get("station", QJsonValue::String, &v))
        return result;
    r.station = v.toString();
    if (!isValidStation(r.station)) {
        in.fail(MessageFault::OutOfRange, "station");
        return result;
    }
    if (!in.get("locator", QJsonValue::String, &v))
        return result;
    result.locator = v.toString();
    if (!isValidLocator(result.locator)) {
        in.fail(MessageFault::OutOfRange, "locator");
        return result;
    }
    if (!in.get("utc", QJsonValue::String, &v))
        return result;
    const UtcParseResult utc = parseUtc(v.toString());
    if (!utc.ok || utc.seconds % kSecondsPerSlot != 0) {
        in.fail(MessageFault::OutOfRange, "utc");
        return result;
    }
    if (utc.seconds > nowUtc + kMaxReportAheadSeconds) {
        in.fail(MessageFault::InFuture, "utc");
        return result;
    }
    r.slotStartUtc = utc.seconds;
    if (!in.get("band_mhz", QJsonValue::Double, &v))
        return result;
    r.band = -1;
    for (int b = 0; b < kBandCount; ++b) {
        if (v.toDouble() == kBandMhz[b])
            r.band = b;
    }
    if (r.band < 0) {
        in.fail(MessageFault::OutOfRange, "band_mhz");
        return result;
    }
    if (!in.get("beacon", QJsonValue::String, &v))
        return result;
    r.beacon = -1;
    for (int b = 0; b < kBeaconCount; ++b) {
        if (v.toString() == QLatin1String(kBeacons[size_t(b)].call))
            r.beacon = b;
    }
    if (r.beacon < 0) {
        in.fail(MessageFault::OutOfRange, "beacon");
        return result;
    }
    if (!in.get("source", QJsonValue::String, &v))
        return result;
    if (v.toString() == QLatin1String("soundcard"))
        r.source = ReportSource::SoundCard;
    else if (v.toString() == QLatin1String("wav"))
        r.source = ReportSource::WavFile;
    else {
        in.fail(MessageFault::OutOfRange, "source");
        return result;
    }
    if (!in.measured("frequency_hz", 0.0, kMaxFrequencyHz, &r.frequencyHz) ||
        !in.measured("offset_ms", -kMaxOffsetMs, kMaxOffsetMs, &r.offsetMs) ||
        !in.measured("snr_call_db", kMinReportSnrDb, kMaxReportSnrDb, &r.snrCallDb))
        return result;
    if (!in.get("snr_db", QJsonValue::Array, &v))
        return result;
    const QJsonArray snrs = v.toArray();
    if (snrs.size() != kDashCount) {
        in.fail(MessageFault::WrongType, "snr_db");
        return result;
    }
    for (int d = 0; d < kDashCount; ++d) {
        if (!in.measured(snrs[d], "snr_db", kMinReportSnrDb, kMaxReportSnrDb,
                         &r.snrDashDb[size_t(d)]))
            return result;
    }
    if (!in.get("heard", QJsonValue::Array, &v))
        return result;
    const QJsonArray heard = v.toArray();
    if (heard.size() != kDashCount) {
        in.fail(MessageFault::WrongType, "heard");
        return result;
    }
    for (int d = 0; d < kDashCount; ++d) {
        if (!heard[d].isBool()) {
            in.fail(MessageFault::WrongType, "heard");
            return result;
        }
        r.heard[size_t(d)] = heard[d].toBool();
    }
    if (!in.get("level_w", QJsonValue::Double, &v))
        return result;
    if (std::fabs(v.toDouble() - dashWatts(r.levelHeard())) > 1e-9) {
        in.fail(MessageFault::OutOfRange, "level_w");
        return result;
    }
    if (!in.get("program", QJsonValue::Object, &v))
        return result;
    const QJsonObject program = v.toObject();
    if (!program.value(QLatin1String("name")).isString() ||
        !program.value(QLatin1String("version")).isString()) {
        in.fail(program.contains(QLatin1String("name")) &&
                        program.contains(QLatin1String("version"))
                    ? MessageFault::WrongType
                    : MessageFault::MissingField,
                "program");
        return result;
    }
    if (topic != reportTopic(prefix, r, result.locator)) {
        in.fail(MessageFault::WrongTopic, "topic");
        return result;
    }
    return result;
}

} // namespace beacons
