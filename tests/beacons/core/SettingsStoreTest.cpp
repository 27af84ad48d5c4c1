#include "SettingsStore.h"
#include "IniText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace beacons;

// Failures show texts as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SettingsStore, KeysMatchWithoutRegardToCase) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    writeFile(ini, "[Properties]\npalette=volcano.pal\ncurrentradio=\" 4\"\n");
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(store.value("Properties", "Palette"), "volcano.pal");
        EXPECT_EQ(store.value("Properties", "CurrentRadio"), " 4");
        EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
        // Written under two spellings: one key remains, with the last spelling.
        store.setValue("Properties", "currentRadio", " 1");
        store.setValue("Properties", "CurrentRadio", " 2");
    }
    QSettings raw(ini, QSettings::IniFormat);
    raw.beginGroup("Properties");
    QStringList radioKeys;
    for (const QString& k : raw.childKeys())
        if (k.compare("currentradio", Qt::CaseInsensitive) == 0)
            radioKeys << k;
    EXPECT_EQ(radioKeys, QStringList{"CurrentRadio"});
    EXPECT_EQ(raw.value("CurrentRadio").toString(), " 2");
}

TEST(SettingsStore, ValuesWithBlanksAndCommasRoundTrip) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    {
        QtSettingsStore store(ini);
        store.setValue("Properties", "RadioSettings", "9600,N,8,1");
        store.setValue("Properties", "COMPort", " 3");
        store.setValue("Properties", "Palette", "");
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(again.value("Properties", "RadioSettings"), "9600,N,8,1");
    EXPECT_EQ(again.value("Properties", "COMPort"), " 3");
    EXPECT_EQ(again.value("Properties", "Palette", "x"), "");
}

TEST(SettingsStore, HandEditedCommaListReadsAsText) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Beacons.conf");
    writeFile(ini, "[Properties]\nRadioSettings=9600,N,8,1\n");
    QtSettingsStore store(ini);
    EXPECT_EQ(store.value("Properties", "RadioSettings"), "9600,N,8,1");
}

TEST(SettingsStore, StoreThatCannotBeReadGivesDefaults) {
    QTemporaryDir dir;
    // A folder where the settings file should be: nothing can be read from it.
    const QString ini = dir.filePath("Beacons.conf");
    ASSERT_TRUE(QDir().mkpath(ini));
    QtSettingsStore store(ini);
    EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
    EXPECT_EQ(store.value("Properties", "CurrentRadio"), "");
    store.setValue("Properties", "Grid", "JO65ab"); // must not crash or throw
    store.sync();
}

TEST(SettingsStore, MissingFolderIsCreatedOnWrite) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("sub/Beacons.conf");
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(store.value("Properties", "Grid", "CM87xh"), "CM87xh");
        store.setValue("Properties", "Grid", "JO65ab");
    }
    EXPECT_TRUE(readFile(ini).contains("Grid=JO65ab"));
}

TEST(MemorySettingsStore, SameCaseRules) {
    MemorySettingsStore store;
    store.setValue("Properties", "currentRadio", " 0");
    store.setValue("properties", "CurrentRadio", " 3");
    EXPECT_EQ(store.keys("Properties"), QStringList{"CurrentRadio"});
    EXPECT_EQ(store.value("PROPERTIES", "CURRENTRADIO"), " 3");
    EXPECT_EQ(store.value("Properties", "Palette", "none"), "none");
}

namespace {

// Every key QSettings reads from file, with its value as the store reads
// one (a list joined by commas).
std::map<QString, QString> readByQt(const QString& file) {
    QSettings qt(file, QSettings::IniFormat);
    std::map<QString, QString> values;
    for (const QString& key : qt.allKeys()) {
        const QVariant v = qt.value(key);
        values[key] = v.userType() == QMetaType::QStringList
                          ? v.toStringList().join(QLatin1Char(','))
                          : v.toString();
    }
    return values;
}

// The same keys as the file's lines give them.
std::map<QString, QString> readByLines(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    ini::LineReader reader(f);
    ini::Line line;
    QString section;
    std::map<QString, QString> values;
    while (reader.next(line)) {
        if (line.kind == ini::Line::Kind::Section)
            section = line.section;
        else if (line.kind == ini::Line::Kind::Entry)
            values[section.isEmpty() ? line.key : section + '/' + line.key] =
                ini::decodeValue(line.value);
    }
    return values;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// This process's resident memory now, kB.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

} // namespace

// The file is the one earlier builds wrote through QSettings, and users edit
// it by hand: every line reads as QSettings reads it.
TEST(SettingsFile, LinesReadAsQtReadsThem) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Beacons.conf");
    writeFile(file, "  spaced = spaced value  \n"
                    "list=a, b ,c\n"
                    "quoted=\"quoted, one\" \n"
                    "comment=semi;comment here\n"
                    "quotedSemicolon=\"quo;ted\";comment\n"
                    "continued=line\\\ncontinued\n"
                    "twoLines=\"multi\nline\"\n"
                    "escapes=esc\\x41\\101\\q\\n\\t|\n"
                    "garbage line\n"
                    "; comment = not a key\n"
                    "#hash=x\n"
                    "at=@@at\n"
                    "string=@String(x)\n"
                    "padded=\"  padded  \"\n"
                    "empty=\n"
                    "trailingComma=a,\n"
                    "Key%41=pct\n"
                    "Euro%U20AC=\xe2\x82\xac\n"
                    "crlf=windows\r\n"
                    "tail=tail\\\n"
                    "\n"
                    "  [Sect]  \n"
                    "a=1\n"
                    "[General]\n"
                    "g=2\n"
                    "[%General]\n"
                    "h=3\n"
                    "[open bracket\n"
                    "b=4\n");
    const std::map<QString, QString> qt = readByQt(file);
    ASSERT_EQ(qt.size(), 22u);
    EXPECT_EQ(readByLines(file), qt);
}

// What the store writes for a value is what QSettings writes for it, byte for
// byte, and reads back as the value.
TEST(SettingsFile, ValuesAreWrittenAsQtWritesThem) {
    struct Row {
        const char* name;
        QString value;
    };
    const Row rows[] = {
        {"plain", "JO65ab"},
        {"number_with_blank", " 3"},
        {"serial_line", "9600,N,8,1"},
        {"equals_and_semicolon", "a=b;c"},
        {"quotes_and_backslashes", "C:\\dir \"x\""},
        {"controls", QString("tab\tline\nret\rbell\a")},
        {"control_then_hex_digit", QString("\x01") + "a5z"},
        {"nul_then_digit", QString(QChar(0)) + "7"},
        {"at", "@home"},
        {"two_ats", "@@"},
        {"trailing_blank", "end "},
        {"latin", QString::fromUtf8("Grüße, ½")},
        {"astral", QString::fromUtf8("\xf0\x9f\x93\xa1 dish")},
        {"delete", QString("x\x7fy")},
        {"empty", ""},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString qtFile = dir.filePath(QString::fromLatin1(row.name) + ".qt");
        {
            QSettings qt(qtFile, QSettings::IniFormat);
            qt.setValue("Properties/Value", row.value);
        }
        QFile written(qtFile);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray line = written.readAll().split('\n').value(1);
        EXPECT_EQ(QByteArray("Value=") + ini::encodeValue(row.value), line);
        EXPECT_EQ(ini::decodeValue(ini::encodeValue(row.value)), row.value);

        const QString ours = dir.filePath(QString::fromLatin1(row.name) + ".conf");
        {
            QtSettingsStore store(ours);
            store.setValue("Properties", "Palette", row.value);
        }
        EXPECT_EQ(QSettings(ours, QSettings::IniFormat).value("Properties/Palette").toString(),
                  row.value);
    }
    EXPECT_EQ(ini::encodeKey("key with%/é\u20ac"), "key%20with%25\\%E9%U20AC");
    EXPECT_EQ(ini::decodeKey(ini::encodeKey("key with%/é\u20ac")), "key with%/é\u20ac");
}

// Only the lines of the values that changed are written; every other byte of
// the user's file stays as it was: comments, blanks, quotes, other sections,
// line ends. A key spelled twice becomes one; a new key goes at the end of
// its section, before the blank lines that close it; a new section at the
// end of the file.
TEST(SettingsFile, ChangesTouchOnlyTheirOwnLines) {
    struct Set {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Row {
        const char* name;
        QByteArray before;
        std::vector<Set> sets;
        QByteArray after;
    };
    const QByteArray handWritten = "; my radio\n"
                                   "[Properties]\n"
                                   "Grid = JO65ab   ; at home\n"
                                   "Palette=\"topo.pal\"\n"
                                   "mine=\"keep, as it is\"\n"
                                   "\n"
                                   "[Elsewhere]\n"
                                   "x=1\n";
    const Row rows[] = {
        {"same_value_set_again_writes_nothing",
         handWritten,
         {{"Properties", "Palette", "topo.pal"}, {"Properties", "Grid", "JO65ab"}},
         handWritten},
        {"one_value_changes_one_line",
         handWritten,
         {{"Properties", "Palette", "volcano.pal"}},
         "; my radio\n[Properties]\nGrid = JO65ab   ; at home\nPalette=volcano.pal\n"
         "mine=\"keep, as it is\"\n\n[Elsewhere]\nx=1\n"},
        {"new_key_before_the_blank_line",
         handWritten,
         {{"Properties", "COMPort", " 3"}},
         "; my radio\n[Properties]\nGrid = JO65ab   ; at home\nPalette=\"topo.pal\"\n"
         "mine=\"keep, as it is\"\nCOMPort=\" 3\"\n\n[Elsewhere]\nx=1\n"},
        {"new_section_at_the_end",
         handWritten,
         {{"Ports", "COM3", "/dev/ttyUSB0"}},
         handWritten + "\n[Ports]\nCOM3=/dev/ttyUSB0\n"},
        {"key_in_two_spellings_becomes_one",
         "[Properties]\ncurrentradio=1\nGrid=x\nCURRENTRADIO=2\n",
         {{"Properties", "CurrentRadio", " 4"}},
         "[Properties]\nCurrentRadio=\" 4\"\nGrid=x\n"},
        {"section_in_other_case_and_twice",
         "[properties]\nGrid=a\n[Other]\ny=2\n[PROPERTIES]\ngrid=b\n",
         {{"Properties", "Grid", "c"}},
         "[properties]\nGrid=c\n[Other]\ny=2\n[PROPERTIES]\n"},
        {"windows_line_ends_kept",
         "[Properties]\r\nGrid=a\r\n\r\n[Other]\r\ny=2\r\n",
         {{"Properties", "Grid", "b"}, {"Properties", "Palette", "topo.pal"}},
         "[Properties]\r\nGrid=b\r\nPalette=topo.pal\r\n\r\n[Other]\r\ny=2\r\n"},
        {"no_line_end_at_the_end",
         "[Properties]\nGrid=a",
         {{"Properties", "Palette", "topo.pal"}},
         "[Properties]\nGrid=a\nPalette=topo.pal\n"},
        {"continued_and_quoted_lines_replaced_whole",
         "[Properties]\nGrid=\"one\ntwo\"\nPalette=a\\\nb\nz=1\n",
         {{"Properties", "Grid", "g"}, {"Properties", "Palette", "p"}},
         "[Properties]\nGrid=g\nPalette=p\nz=1\n"},
        {"a_key_the_program_does_not_keep_at_hand",
         "[Tool]\nsetting=old\nother=1\n",
         {{"Tool", "Setting", "new"}},
         "[Tool]\nSetting=new\nother=1\n"},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = dir.filePath(QString::fromLatin1(row.name) + ".conf");
        writeFile(file, row.before);
        const QFileInfo before(file);
        {
            QtSettingsStore store(file);
            for (const Set& set : row.sets)
                store.setValue(set.section, set.key, set.value);
        }
        EXPECT_EQ(readBytes(file), row.after);
        if (row.before == row.after) {
            EXPECT_EQ(QFileInfo(file).lastModified(), before.lastModified())
                << "rewritten with nothing changed";
        }
    }
}

// A user's typo (a line without '=', a bracket left open) once made QSettings
// report the whole file as unreadable: every setting fell back to its default
// and the file was set aside at the first write.
TEST(SettingsFile, ATypoInTheFileLosesNoSettings) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Beacons.conf");
    writeFile(file,
              "[Properties]\nGrid=JO65ab\nremember to set the rotator\n[Ports\nCOM3=/dev/ttyS0\n");
    {
        QtSettingsStore store(file);
        EXPECT_EQ(store.value("Properties", "Grid"), "JO65ab");
        store.setValue("Properties", "Palette", "topo.pal");
    }
    EXPECT_FALSE(QFile::exists(file + ".damaged"));
    EXPECT_EQ(readFile(file), "[Properties]\nGrid=JO65ab\nremember to set the rotator\n"
                              "Palette=topo.pal\n[Ports\nCOM3=/dev/ttyS0\n");
}

// 50 MB of 580,000 keys the program does not know, around and inside its own
// section: once read whole into QSettings (375 MB resident, 25 s to the
// window) and written back whole at every close. Now only the program's keys
// are kept, a close that changes nothing leaves the file alone, and a change
// copies the rest through unchanged.
TEST(SettingsFile, AHugeFileOfOtherKeysIsNeitherHeldNorRewritten) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Beacons.conf");
    QByteArray text = "[Properties]\nGrid=JO65ab\n";
    const QByteArray filler(64, 'x');
    for (int i = 0; i < 5000; ++i)
        text += "unknownProp" + QByteArray::number(i) + "=\"v " + filler + "\"\n";
    for (int section = 0; section < 115; ++section) {
        text += "\n[Other" + QByteArray::number(section) + "]\n";
        for (int k = 0; k < 5000; ++k)
            text += "key_" + QByteArray::number(k) + "=value " + filler + "\n";
    }
    text += "\n[Ports]\nCOM3=/dev/ttyS0\n";
    ASSERT_GT(text.size(), 45 * 1000 * 1000);
    writeFile(file, text);
    text.squeeze();
    const QDateTime written = QFileInfo(file).lastModified();

    const long residentBefore = residentKb();
    {
        QtSettingsStore store(file);
        EXPECT_LT(residentKb() - residentBefore, 20 * 1024) << "kB held for the file";
        EXPECT_EQ(store.value("Properties", "Grid"), "JO65ab");
        EXPECT_EQ(store.value("Ports", "COM3"), "/dev/ttyS0");
        // A key it does not keep at hand is still found.
        EXPECT_EQ(store.value("Other114", "key_4999"), "value " + filler);
        store.setValue("Properties", "Grid", "JO65ab");
    }
    EXPECT_EQ(QFileInfo(file).lastModified(), written) << "rewritten with nothing changed";
    {
        QtSettingsStore store(file);
        store.setValue("Properties", "Grid", "FN31pr");
    }
    QByteArray expected = text;
    expected.replace("Grid=JO65ab", "Grid=FN31pr");
    EXPECT_TRUE(readBytes(file) == expected) << "other lines changed";
}
