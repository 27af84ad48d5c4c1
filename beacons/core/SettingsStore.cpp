#include "SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace beacons {

namespace {

// The stored spelling of `wanted` among `names`, or empty when none matches.
QString findCaseInsensitive(const QStringList& names, const QString& wanted) {
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

// A hand-edited value with commas and no quotes reads back as a list; the
// program only ever stores single texts, so join it again.
QString asText(const QVariant& v) {
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// The settings file of earlier builds, which named it after the INI format.
QString earlierFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Beacons"),
                     QStringLiteral("Beacons"))
        .fileName();
}

} // namespace

QString QtSettingsStore::defaultFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Beacons"),
                     QStringLiteral("Beacons"))
        .fileName();
}

QtSettingsStore::QtSettingsStore() {
    const QString file = defaultFile();
    const QString earlier = earlierFile();
    if (earlier != file && !QFile::exists(file) && QFile::exists(earlier))
        QFile::rename(earlier, file);
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    unreadable_ = settings_->status() != QSettings::NoError;
}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {
    unreadable_ = settings_->status() != QSettings::NoError;
}

QtSettingsStore::~QtSettingsStore() {
    if (settings_)
        settings_->sync();
}

QString QtSettingsStore::value(const QString& section, const QString& key,
                               const QString& fallback) const {
    if (unreadable_)
        return fallback;
    const QString group = findCaseInsensitive(settings_->childGroups(), section);
    if (group.isEmpty())
        return fallback;
    settings_->beginGroup(group);
    const QString stored = findCaseInsensitive(settings_->childKeys(), key);
    const QString result = stored.isEmpty() ? fallback : asText(settings_->value(stored));
    settings_->endGroup();
    return result;
}

void QtSettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    if (unreadable_) {
        // Keep the damaged file for the user instead of writing over it, then start afresh.
        const QString path = settings_->fileName();
        if (QFile::exists(path)) {
            QFile::remove(path + QStringLiteral(".damaged"));
            QFile::rename(path, path + QStringLiteral(".damaged"));
        }
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        unreadable_ = false;
    }
    QString group = findCaseInsensitive(settings_->childGroups(), section);
    if (group.isEmpty())
        group = section;
    settings_->beginGroup(group);
    const QStringList existing = settings_->childKeys();
    for (const QString& name : existing) {
        if (name != key && name.compare(key, Qt::CaseInsensitive) == 0)
            settings_->remove(name);
    }
    settings_->setValue(key, value);
    settings_->endGroup();
}

void QtSettingsStore::sync() {
    settings_->sync();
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
