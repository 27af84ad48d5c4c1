#include "AddressHistory.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"

namespace beacons {

void AddressHistory::addEntry(const QString& address) {
    entries_.append(address);
}

void AddressHistory::record(const QString& address) {
    while (entries_.size() > kMaxBeforeAppend)
        entries_.removeAt(kFixedCount);
    if (!entries_.contains(address, Qt::CaseSensitive))
        entries_.append(address);
    current_ = address;
}

std::array<QString, AddressHistory::kFixedCount> fixedWebAddresses(const SettingsStore& store) {
    struct Fixed {
        const QString& key;
        const char* fallback;
    };
    static const Fixed kFixed[AddressHistory::kFixedCount] = {
        {settings::kWebScheduleAddress, "https://www.ncdxf.org/beacon/"},
        {settings::kWebSiteAddress, "https://www.iaru.org/"},
        {settings::kWebSearchAddress, "https://duckduckgo.com/?q=NCDXF+IARU+HF+beacons"},
    };
    std::array<QString, AddressHistory::kFixedCount> result;
    for (int i = 0; i < AddressHistory::kFixedCount; ++i) {
        const QString stored = store.value(settings::kProperties, kFixed[i].key).trimmed();
        result[i] = stored.isEmpty() ? QString::fromLatin1(kFixed[i].fallback) : stored;
    }
    return result;
}

} // namespace beacons
