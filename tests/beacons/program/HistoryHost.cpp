// The program's storing side as a process of its own, for tests that need to
// end it with SIGKILL at a moment of their choosing: the recorder the window
// stores live reports with, and a reader opened as the Propagation tab opens
// it, on one history file. Driven by lines on standard input, each answered
// by one line on standard output once done:
//   record UTC   stores a report of the slot starting at UTC (s since 1970)
//                on 14 MHz through the recorder; answers "recorded UTC"
//   read         counts the received reports through the reader; answers "count N"
// It says "ready" when it has started, and ends at the end of its input.
// Usage: beacons_history_host HISTORY.sqlite

#include "HistoryRecorder.h"
#include "SqliteHistoryStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace beacons;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: beacons_history_host HISTORY.sqlite\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    HistoryRecorder recorder(path);
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    QTextStream in(stdin);
    QTextStream out(stdout);
    out << "ready\n" << Qt::flush;
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == QLatin1String("record")) {
            SlotReport report;
            report.slotStartUtc = words[1].toLongLong();
            report.band = 0;
            report.beacon = int((report.slotStartUtc / 10) % kBeaconCount);
            report.source = ReportSource::SoundCard;
            report.frequencyHz = 800.0;
            report.snrDashDb[0] = 12.0;
            report.heard[0] = true;
            recorder.record(report);
            recorder.waitUntilWritten();
            out << "recorded " << words[1] << '\n' << Qt::flush;
        } else if (words == QStringList{QStringLiteral("read")}) {
            out << "count " << reader.count(Reception::Received) << '\n' << Qt::flush;
        } else {
            out << "unknown command: " << line << '\n' << Qt::flush;
        }
    }
    return 0;
}
