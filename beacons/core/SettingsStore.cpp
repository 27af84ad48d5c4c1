#include "SettingsStore.h"

#include "IniText.h"
#include "OutputFile.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <set>

namespace beacons {

namespace {

QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Beacons");
}

// The settings file of earlier builds, which named it after the INI format.
QString earlierFile() {
    return configFolder() + QStringLiteral("/Beacons.ini");
}

bool isBlankLine(const QByteArray& raw) {
    for (const char c : raw) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool endsLine(const QByteArray& raw) {
    return raw.endsWith('\n') || raw.endsWith('\r');
}

} // namespace

QString QtSettingsStore::defaultFile() {
    return configFolder() + QStringLiteral("/Beacons.conf");
}

namespace {

// The default file, once the earlier builds' file has been adopted as it.
QString adoptedDefaultFile() {
    const QString file = QtSettingsStore::defaultFile();
    if (!QFile::exists(file) && QFile::exists(earlierFile()))
        QFile::rename(earlierFile(), file);
    return file;
}

} // namespace

QtSettingsStore::QtSettingsStore() : QtSettingsStore(adoptedDefaultFile()) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile, KeyFilter known)
    : file_(iniFile), known_(std::move(known)) {
    if (!known_)
        known_ = settings::isProgramKey;
    readFile();
}

QtSettingsStore::~QtSettingsStore() {
    sync();
}

void QtSettingsStore::readFile() {
    entries_.clear();
    unreadable_ = false;
    if (!QFileInfo::exists(file_))
        return;
    QFile file(file_);
    if (QFileInfo(file_).isDir() || !file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return;
    }
    ini::LineReader reader(file);
    ini::Line line;
    QString section;
    while (reader.next(line)) {
        if (line.kind == ini::Line::Kind::Section) {
            section = line.section;
        } else if (line.kind == ini::Line::Kind::Entry && known_(section, line.key)) {
            Entry& e = entries_[Name(section.toLower(), line.key.toLower())];
            e.section = section;
            e.inFile = true;
            e.fileKey = line.key;
            e.fileValue = ini::decodeValue(line.value);
        }
    }
    if (reader.failed()) {
        entries_.clear();
        unreadable_ = true;
    }
}

QtSettingsStore::Entry& QtSettingsStore::entry(const QString& section, const QString& key) const {
    const Name name(section.toLower(), key.toLower());
    const auto found = entries_.find(name);
    if (found != entries_.end())
        return found->second;
    Entry& e = entries_[name];
    e.section = section;
    if (known_(section, key) || unreadable_)
        return e; // read at the start: not in the file
    // Any other key is looked for in the file, once.
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly))
        return e;
    ini::LineReader reader(file);
    ini::Line line;
    QString current;
    while (reader.next(line)) {
        if (line.kind == ini::Line::Kind::Section) {
            current = line.section;
        } else if (line.kind == ini::Line::Kind::Entry &&
                   current.compare(section, Qt::CaseInsensitive) == 0 &&
                   line.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.inFile = true;
            e.fileKey = line.key;
            e.fileValue = ini::decodeValue(line.value);
        }
    }
    return e;
}

QString QtSettingsStore::value(const QString& section, const QString& key,
                               const QString& fallback) const {
    if (unreadable_)
        return fallback;
    const Entry& e = entry(section, key);
    if (e.set)
        return e.value;
    return e.inFile ? e.fileValue : fallback;
}

void QtSettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    if (unreadable_) {
        // Keep the damaged file for the user instead of writing over it, then start afresh.
        if (QFileInfo::exists(file_)) {
            QFile::remove(file_ + QStringLiteral(".damaged"));
            QFile::rename(file_, file_ + QStringLiteral(".damaged"));
        }
        readFile();
    }
    Entry& e = entry(section, key);
    e.set = true;
    e.key = key;
    e.value = value;
}

void QtSettingsStore::sync() {
    if (!unreadable_)
        writeFile();
}

bool QtSettingsStore::writeFile() {
    // What changes, by lower-case section.
    std::map<QString, std::vector<std::pair<Name, Entry*>>> changes;
    for (auto& [name, e] : entries_) {
        if (e.changed())
            changes[name.first].emplace_back(name, &e);
    }
    if (changes.empty())
        return true;

    QFile source(file_);
    const bool haveSource = QFileInfo::exists(file_);
    if (haveSource && !source.open(QIODevice::ReadOnly))
        return false;
    QDir().mkpath(QFileInfo(file_).absolutePath());
    OutputFile out(file_);
    if (!out.open())
        return false;

    QByteArray lineEnd = "\n";
    bool atLineStart = true;
    bool wroteAny = false;
    const auto write = [&](const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        out.write(bytes);
        atLineStart = endsLine(bytes);
        wroteAny = true;
    };
    std::set<Name> written;
    std::set<QString> sectionsDone;
    const auto writeEntry = [&](const Name& name, const Entry& e) {
        if (!written.insert(name).second)
            return;
        if (!atLineStart)
            write(lineEnd);
        write(ini::encodeKey(e.key) + '=' + ini::encodeValue(e.value) + lineEnd);
    };
    // New keys of a section go after its last entry, before the blank lines
    // that end it.
    const auto addNewKeys = [&](const QString& section) {
        if (!sectionsDone.insert(section).second)
            return;
        for (const auto& [name, e] : changes[section])
            writeEntry(name, *e);
    };

    QString section; // lower case
    QByteArray held; // blank lines not yet written
    if (haveSource) {
        ini::LineReader reader(source);
        ini::Line line;
        bool first = true;
        while (reader.next(line)) {
            if (first && line.raw.endsWith("\r\n"))
                lineEnd = "\r\n";
            first = false;
            if (line.kind == ini::Line::Kind::Section) {
                addNewKeys(section);
                write(held);
                held.clear();
                section = line.section.toLower();
                write(line.raw);
                continue;
            }
            if (line.kind == ini::Line::Kind::Other && isBlankLine(line.raw)) {
                held += line.raw;
                continue;
            }
            write(held);
            held.clear();
            if (line.kind == ini::Line::Kind::Entry) {
                const Name name(section, line.key.toLower());
                const auto found = entries_.find(name);
                if (found != entries_.end() && found->second.changed()) {
                    // The key's first line takes the new value; the others
                    // (the same key again, in any letter case) go.
                    writeEntry(name, found->second);
                    continue;
                }
            }
            write(line.raw);
        }
        if (reader.failed()) {
            out.cancel();
            return false;
        }
    }
    addNewKeys(section);
    write(held);
    for (const auto& [lowerSection, list] : changes) {
        if (sectionsDone.count(lowerSection))
            continue;
        const QString& name = list.front().second->section;
        if (!atLineStart)
            write(lineEnd);
        if (!name.isEmpty()) {
            if (wroteAny)
                write(lineEnd);
            const QByteArray header =
                name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0
                    ? "%General"
                    : ini::encodeKey(name);
            write('[' + header + ']' + lineEnd);
        }
        addNewKeys(lowerSection);
    }
    if (!out.commit())
        return false;
    for (auto& [name, e] : entries_) {
        if (e.set) {
            e.inFile = true;
            e.fileKey = e.key;
            e.fileValue = e.value;
        }
    }
    return true;
}

QString MemorySettingsStore::value(const QString& section, const QString& key,
                                   const QString& fallback) const {
    for (const auto& [name, entries] : sections_) {
        if (name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [k, v] : entries) {
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return v;
        }
    }
    return fallback;
}

void MemorySettingsStore::setValue(const QString& section, const QString& key,
                                   const QString& value) {
    std::map<QString, QString>* entries = nullptr;
    for (auto& [name, e] : sections_) {
        if (name.compare(section, Qt::CaseInsensitive) == 0) {
            entries = &e;
            break;
        }
    }
    if (!entries)
        entries = &sections_[section];
    for (auto it = entries->begin(); it != entries->end();) {
        if (it->first.compare(key, Qt::CaseInsensitive) == 0)
            it = entries->erase(it);
        else
            ++it;
    }
    (*entries)[key] = value;
}

QStringList MemorySettingsStore::keys(const QString& section) const {
    QStringList result;
    for (const auto& [name, entries] : sections_) {
        if (name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [k, v] : entries)
            result << k;
    }
    return result;
}

} // namespace beacons
