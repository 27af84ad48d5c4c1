// The report message: what a station sends (topic and payload, read back
// exactly), and every kind of bad message from the network refused with its
// reason.

#include "ReportMessage.h"
#include "BeaconTables.h"
#include "UtcText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace beacons;

namespace {

const int64_t kNoon = parseUtc(QStringLiteral("2026-01-01T12:00:00Z")).seconds;

ReportSender sender() {
    ReportSender s;
    s.station = QStringLiteral("DL1ABC");
    s.locator = QStringLiteral("JN58td");
    s.programVersion = QStringLiteral("1.0");
    return s;
}

SlotReport sample() {
    SlotReport r;
    r.slotStartUtc = kNoon + 130;
    r.band = 2;   // 21 MHz
    r.beacon = 4; // ZL6B
    r.frequencyHz = 801.24;
    r.offsetMs = -118.6;
    r.snrCallDb = 23.45;
    r.snrDashDb = {21.04, 11.06, SlotReport::kNone, -9.5};
    r.heard = {true, true, false, true};
    return r;
}

QJsonObject sampleObject() {
    return QJsonDocument::fromJson(reportPayload(sample(), sender())).object();
}

QByteArray sampleTopic() {
    return reportTopic(QStringLiteral("beacons"), sample(), sender().locator);
}

ReceivedReport read(const QByteArray& payload, const QByteArray& topic = sampleTopic()) {
    return readReportMessage(QStringLiteral("beacons"), topic, payload, kNoon);
}

bool sameMeasure(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9;
}

} // namespace

TEST(ReportMessage, PayloadHasTheDocumentedFieldsAndReadsBack) {
    const QByteArray payload = reportPayload(sample(), sender());
    EXPECT_EQ(payload.toStdString(),
              std::string("{\"v\":1,\"station\":\"DL1ABC\",\"locator\":\"JN58td\","
                          "\"utc\":\"2026-01-01T12:02:10Z\",\"band_mhz\":21,\"beacon\":\"") +
                  kBeacons[4].call +
                  "\",\"source\":\"soundcard\",\"frequency_hz\":801.2,\"offset_ms\":-119,"
                  "\"snr_call_db\":23.5,\"snr_db\":[21.0,11.1,null,-9.5],"
                  "\"heard\":[true,true,false,true],\"level_w\":10,"
                  "\"program\":{\"name\":\"Beacons\",\"version\":\"1.0\"}}");
    EXPECT_EQ(sampleTopic().toStdString(),
              std::string("beacons/v1/21/") + kBeacons[4].call + "/JN58");

    const ReceivedReport got = read(payload);
    ASSERT_TRUE(got.ok()) << messageFaultName(got.fault) << " " << got.detail.toStdString();
    const SlotReport& r = got.report;
    EXPECT_EQ(r.station, QStringLiteral("DL1ABC"));
    EXPECT_EQ(got.locator, QStringLiteral("JN58td"));
    EXPECT_EQ(r.slotStartUtc, kNoon + 130);
    EXPECT_EQ(r.band, 2);
    EXPECT_EQ(r.beacon, 4);
    EXPECT_EQ(r.source, ReportSource::SoundCard);
    EXPECT_TRUE(sameMeasure(r.frequencyHz, 801.2));
    EXPECT_TRUE(sameMeasure(r.offsetMs, -119));
    EXPECT_TRUE(sameMeasure(r.snrCallDb, 23.5));
    const double dashes[] = {21.0, 11.1, SlotReport::kNone, -9.5};
    for (int d = 0; d < kDashCount; ++d)
        EXPECT_TRUE(sameMeasure(r.snrDashDb[size_t(d)], dashes[d])) << d;
    EXPECT_EQ(r.heard, sample().heard);

    // Nothing measured: nulls, level 0, and a recording as the source.
    SlotReport silent;
    silent.slotStartUtc = kNoon;
    silent.band = 4;
    silent.beacon = 17;
    silent.source = ReportSource::WavFile;
    const ReceivedReport none =
        read(reportPayload(silent, sender()), reportTopic({}, silent, sender().locator));
    ASSERT_TRUE(none.ok()) << messageFaultName(none.fault) << " " << none.detail.toStdString();
    EXPECT_EQ(none.report.source, ReportSource::WavFile);
    EXPECT_TRUE(std::isnan(none.report.frequencyHz));
    EXPECT_TRUE(std::isnan(none.report.snrDashDb[0]));
    EXPECT_EQ(none.report.levelHeard(), -1);
}

TEST(ReportMessage, TopicLevelsComeOnlyFromBandBeaconAndGrid) {
    const struct {
        const char* prefix;
        const char* level;
    } rows[] = {
        {"", "beacons"},
        {"club", "club"},
        {"club/beacons", "club_beacons"},
        {"a+b#", "a_b_"},
        {" spaced out ", "spaced_out"},
    };
    for (const auto& row : rows) {
        const QByteArray topic =
            reportTopic(QString::fromUtf8(row.prefix), sample(), QStringLiteral("jn58TD"));
        EXPECT_EQ(topic.toStdString(),
                  std::string(row.level) + "/v1/21/" + kBeacons[4].call + "/JN58")
            << row.prefix;
        EXPECT_EQ(topic.count('/'), 4) << row.prefix;
    }
    EXPECT_EQ(reportSubscription(QStringLiteral("x/y")), QByteArray("x_y/v1/#"));

    // Only this station's received reports go out.
    SlotReport r = sample();
    EXPECT_TRUE(isShareable(r));
    r.source = ReportSource::WavFile;
    EXPECT_TRUE(isShareable(r));
    for (ReportSource s : {ReportSource::Simulated, ReportSource::Playback}) {
        r.source = s;
        EXPECT_FALSE(isShareable(r));
    }
    r.source = ReportSource::SoundCard;
    r.station = QStringLiteral("K1ABC");
    EXPECT_FALSE(isShareable(r));

    ReportSender s = sender();
    EXPECT_TRUE(canSend(s));
    for (const char* call : {"", "dl1abc", "DL1 ABC", "DL1,ABC", "ABCDEFGHIJKLMNOPQ"}) {
        s.station = QString::fromLatin1(call);
        EXPECT_FALSE(canSend(s)) << call;
    }
    s = sender();
    for (const char* locator : {"", "JN58", "JN58t", "SN58td", "JN58tz", "JNx8td"}) {
        s.locator = QString::fromLatin1(locator);
        EXPECT_FALSE(canSend(s)) << locator;
    }
}

TEST(ReportMessage, BadMessagesAreRefusedWithTheirReason) {
    using Edit = std::function<void(QJsonObject&)>;
    const auto set = [](const char* field, QJsonValue value) -> Edit {
        return [field, value](QJsonObject& o) { o.insert(QLatin1String(field), value); };
    };
    const auto drop = [](const char* field) -> Edit {
        return [field](QJsonObject& o) { o.remove(QLatin1String(field)); };
    };
    const auto dash = [](const char* field, int index, QJsonValue value) -> Edit {
        return [field, index, value](QJsonObject& o) {
            QJsonArray a = o.value(QLatin1String(field)).toArray();
            a[index] = value;
            o.insert(QLatin1String(field), a);
        };
    };
    const struct {
        const char* name;
        Edit edit;
        MessageFault fault;
    } rows[] = {
        {"v 2", set("v", 2), MessageFault::UnknownVersion},
        {"v text", set("v", "1"), MessageFault::WrongType},
        {"v missing", drop("v"), MessageFault::MissingField},
        {"station missing", drop("station"), MessageFault::MissingField},
        {"station number", set("station", 5), MessageFault::WrongType},
        {"station with comma", set("station", "DL1,ABC"), MessageFault::OutOfRange},
        {"station with quote", set("station", "DL1\"A"), MessageFault::OutOfRange},
        {"station empty", set("station", ""), MessageFault::OutOfRange},
        {"locator short", set("locator", "JN58"), MessageFault::OutOfRange},
        {"utc missing", drop("utc"), MessageFault::MissingField},
        {"utc number", set("utc", 1767268930), MessageFault::WrongType},
        {"utc not a time", set("utc", "yesterday"), MessageFault::OutOfRange},
        {"utc off the slot", set("utc", "2026-01-01T12:02:11Z"), MessageFault::OutOfRange},
        {"utc 25 h ahead", set("utc", "2026-01-02T13:00:00Z"), MessageFault::InFuture},
        {"band 7", set("band_mhz", 7), MessageFault::OutOfRange},
        {"band 21.5", set("band_mhz", 21.5), MessageFault::OutOfRange},
        {"band text", set("band_mhz", "21"), MessageFault::WrongType},
        {"beacon unknown", set("beacon", "N0CALL"), MessageFault::OutOfRange},
        {"beacon number", set("beacon", 3), MessageFault::WrongType},
        {"source simulated", set("source", "simulated"), MessageFault::OutOfRange},
        {"frequency text", set("frequency_hz", "800"), MessageFault::WrongType},
        {"frequency negative", set("frequency_hz", -1), MessageFault::OutOfRange},
        {"offset missing", drop("offset_ms"), MessageFault::MissingField},
        {"snr call 81", set("snr_call_db", 80.1), MessageFault::OutOfRange},
        {"snr call -61", set("snr_call_db", -60.5), MessageFault::OutOfRange},
        {"snr dash 200", dash("snr_db", 1, 200), MessageFault::OutOfRange},
        {"snr dash text", dash("snr_db", 0, "3"), MessageFault::WrongType},
        {"snr three dashes", set("snr_db", QJsonArray{1, 2, 3}), MessageFault::WrongType},
        {"snr not array", set("snr_db", 3), MessageFault::WrongType},
        {"heard number", dash("heard", 2, 1), MessageFault::WrongType},
        {"heard five", set("heard", QJsonArray{true, true, true, true, true}),
         MessageFault::WrongType},
        {"level disagrees", set("level_w", 100), MessageFault::OutOfRange},
        {"program missing", drop("program"), MessageFault::MissingField},
        {"program version number", set("program", QJsonObject{{"name", "X"}, {"version", 2}}),
         MessageFault::WrongType},
    };
    for (const auto& row : rows) {
        QJsonObject o = sampleObject();
        row.edit(o);
        const ReceivedReport got = read(QJsonDocument(o).toJson(QJsonDocument::Compact));
        EXPECT_EQ(got.fault, row.fault)
            << row.name << ": " << messageFaultName(got.fault) << " " << got.detail.toStdString();
    }
    // Values at the edges are accepted.
    for (const Edit& edit : {set("snr_call_db", 80), set("snr_call_db", -60),
                             set("utc", "2026-01-02T12:00:00Z"), set("extra", "ignored")}) {
        QJsonObject o = sampleObject();
        edit(o);
        EXPECT_TRUE(read(QJsonDocument(o).toJson()).ok());
    }

    const QByteArray good = reportPayload(sample(), sender());
    const struct {
        const char* name;
        QByteArray payload;
        QByteArray topic;
        MessageFault fault;
    } raw[] = {
        {"empty", QByteArray(), sampleTopic(), MessageFault::NotJson},
        {"cut short", good.left(good.size() / 2), sampleTopic(), MessageFault::NotJson},
        {"array", QByteArray("[1,2]"), sampleTopic(), MessageFault::NotJson},
        {"binary", QByteArray("\xff\xfe\x00{", 4), sampleTopic(), MessageFault::NotJson},
        {"over 64 KiB",
         good.left(good.size() - 1) + ",\"pad\":\"" + QByteArray(kMaxReportPayloadBytes, 'x') +
             "\"}",
         sampleTopic(), MessageFault::TooLarge},
        {"other band's topic", good,
         reportTopic(
             {},
             [] {
                 SlotReport r = sample();
                 r.band = 0;
                 return r;
             }(),
             "JN58td"),
         MessageFault::WrongTopic},
        {"other grid's topic", good, reportTopic({}, sample(), "JO58td"), MessageFault::WrongTopic},
    };
    for (const auto& row : raw)
        EXPECT_EQ(read(row.payload, row.topic).fault, row.fault) << row.name;
}
