#pragma once
// Access to the per-user settings. Values are text, addressed by section and key;
// key names match without regard to letter case: a read finds a key whatever its
// stored case, and a write replaces a key that differs only in case so that one
// key remains.

#include <QString>
#include <map>
#include <memory>

class QSettings;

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

// The real store: Qt's native per-user settings of organisation "Beacons",
// application "Beacons" (on Linux the INI file ~/.config/Beacons/Beacons.conf,
// under $XDG_CONFIG_HOME when set). Earlier builds kept the same settings in
// Beacons.ini beside it: when that file exists and Beacons.conf does not, it is
// renamed to Beacons.conf so nobody loses their settings. A file that cannot be
// read or parsed reads as empty; nothing is written back over it until a value
// is set.
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    // The file the default store reads and writes.
    static QString defaultFile();
    // Store kept in an explicit INI file (tests, other profiles).
    explicit QtSettingsStore(const QString& iniFile);
    ~QtSettingsStore() override;

    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const override;
    void setValue(const QString& section, const QString& key, const QString& value) override;
    void sync() override;

private:
    std::unique_ptr<QSettings> settings_;
    bool unreadable_ = false;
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
