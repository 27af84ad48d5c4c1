#include "StationSettings.h"

#include "NumberText.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <algorithm>

namespace beacons {

int clampAudioCentre(int hz) {
    return std::clamp(hz, StationSettings::kMinAudioCentreHz, StationSettings::kMaxAudioCentreHz);
}

bool fitsLocatorPosition(int position, QChar c) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    if (position == 2 || position == 3)
        return digit;
    return digit || letter;
}

QString displayingText(int audioCentreHz) {
    return QStringLiteral("Displaying") + numberText(audioCentreHz) + QStringLiteral("Hz +/- ") +
           QString::number(StationSettings::kDisplayHalfSpanHz) + QStringLiteral(" Hz");
}

QString restoredLocator(const QString& stored) {
    bool fits = stored.size() == StationSettings::kLocatorLength;
    for (int i = 0; fits && i < stored.size(); ++i)
        fits = fitsLocatorPosition(i, stored.at(i));
    return fits ? stored : QString::fromLatin1(StationSettings::kDefaultLocator);
}

Station::Station(SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {
    const QString stored = store_.value(settings::kProperties, settings::kGrid);
    settings_.locator = restoredLocator(stored);
    locatorStored_ = settings_.locator == stored;
    anyStored_ = !stored.isEmpty();
    bool isNumber = false;
    const int visits =
        store_.value(settings::kProperties, settings::kStackVisits).trimmed().toInt(&isNumber);
    if (isNumber)
        settings_.stackVisits =
            std::clamp(visits, StationSettings::kMinStackVisits, StationSettings::kMaxStackVisits);
}

void Station::set(const StationSettings& settings) {
    StationSettings next = settings;
    next.audioCentreHz = clampAudioCentre(next.audioCentreHz);
    next.stackVisits = std::clamp(next.stackVisits, StationSettings::kMinStackVisits,
                                  StationSettings::kMaxStackVisits);
    if (next == settings_)
        return;
    if (next.stackVisits != settings_.stackVisits) {
        store_.setValue(settings::kProperties, settings::kStackVisits,
                        QString::number(next.stackVisits));
        store_.sync();
    }
    settings_ = next;
    emit changed(settings_);
}

void Station::setStackVisits(int visits) {
    StationSettings next = settings_;
    next.stackVisits = visits;
    set(next);
}

void Station::setLocator(const QString& locator) {
    StationSettings next = settings_;
    next.locator = locator;
    set(next);
}

void Station::setAudioCentre(int hz) {
    StationSettings next = settings_;
    next.audioCentreHz = hz;
    set(next);
}

void Station::save() {
    store_.setValue(settings::kProperties, settings::kGrid, settings_.locator);
    store_.sync();
    locatorStored_ = restoredLocator(settings_.locator) == settings_.locator;
    anyStored_ = true;
}

void Station::saveOnClose() {
    if (!anyStored_ && settings_.locator == QString::fromLatin1(StationSettings::kDefaultLocator))
        return;
    save();
}

} // namespace beacons
