#pragma once
// Access to the per-user settings. Values are text, addressed by section and key;
// key names match without regard to letter case: a read finds a key whatever its
// stored case, and a write replaces a key that differs only in case so that one
// key remains.

#include <QString>

#include <functional>
#include <map>
#include <utility>

namespace beacons {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or fallback when the key is absent or the store unreadable.
    virtual QString value(const QString& section, const QString& key,
                          const QString& fallback = QString()) const = 0;
    virtual void setValue(const QString& section, const QString& key, const QString& value) = 0;
    // Writes pending changes to permanent storage.
    virtual void sync() {}
};

// The real store: the per-user INI file ~/.config/Beacons/Beacons.conf (under
// $XDG_CONFIG_HOME when set), in the dialect of Qt's QSettings (IniText.h),
// which earlier builds wrote through QSettings. Earlier builds kept the same
// settings in Beacons.ini beside it: when that file exists and Beacons.conf
// does not, it is renamed to Beacons.conf so nobody loses their settings.
//
// The file is the user's, and may hold much else (hand-written notes, keys of
// other versions, of other tools): the store reads it once, line by line, and
// keeps only the program's own keys (settings::isProgramKey), so that a file
// of any size starts the program in the same time and memory. Any other key
// asked for is looked up in the file when first asked. A write changes the
// file only when a value differs from what the file holds, and then only the
// lines of the keys changed: every other line, known or not, is copied
// through byte for byte, and the new file replaces the old one whole. A file
// that cannot be read (a folder, no permission) reads as empty; nothing is
// written over it: at the first write it is set aside as "<file>.damaged"
// and a new one begun.
class QtSettingsStore : public SettingsStore {
public:
    // Which keys are kept at hand.
    using KeyFilter = std::function<bool(const QString& section, const QString& key)>;

    QtSettingsStore();
    // The file the default store reads and writes.
    static QString defaultFile();
    // Store kept in an explicit INI file (tests, other profiles); known:
    // the keys kept at hand, settings::isProgramKey when empty.
    explicit QtSettingsStore(const QString& iniFile, KeyFilter known = KeyFilter());
    ~QtSettingsStore() override;

    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const override;
    void setValue(const QString& section, const QString& key, const QString& value) override;
    // Writes the changed values, if any; a failure leaves the file as it was
    // and the changes pending.
    void sync() override;

private:
    // One key: as the file holds it, and as the program set it.
    struct Entry {
        QString section;     // spelling of the section, as set or as found
        bool inFile = false; // the file holds the key (fileKey = fileValue)
        QString fileKey;     // its spelling there
        QString fileValue;
        bool set = false; // the program set it (key = value)
        QString key;
        QString value;
        bool changed() const { return set && (!inFile || key != fileKey || value != fileValue); }
    };
    // Lower-case section and key.
    using Name = std::pair<QString, QString>;

    QString file_;
    KeyFilter known_;
    bool unreadable_ = false;
    // The keys at hand, and those looked up: absent ones too (inFile false).
    mutable std::map<Name, Entry> entries_;

    void readFile();
    Entry& entry(const QString& section, const QString& key) const;
    bool writeFile();
};

// An in-memory store for tests, with the same case rules.
class MemorySettingsStore : public SettingsStore {
public:
    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const override;
    void setValue(const QString& section, const QString& key, const QString& value) override;
    // Stored keys of a section, in their stored case (for checking the one-key rule).
    QStringList keys(const QString& section) const;

private:
    std::map<QString, std::map<QString, QString>> sections_;
};

} // namespace beacons
