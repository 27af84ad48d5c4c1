#pragma once
// The browser's address list: three fixed entries filled at start-up, then the
// addresses the browser has visited, oldest first. Every navigation the browser
// announces (frames inside a page included) is recorded before it starts. The list
// never grows past 26 entries, and the fixed entries are never removed.

#include <QString>
#include <QStringList>
#include <array>

namespace beacons {

class SettingsStore;

class AddressHistory {
public:
    // Entries at positions 0 to 2 (the fixed ones) are never removed.
    static constexpr int kFixedCount = 3;
    // A visited address is appended only to a list of at most this many entries,
    // so the list holds at most kMaxBeforeAppend + 1 = 26 entries.
    static constexpr int kMaxBeforeAppend = 25;

    // Appends an entry unconditionally (the fixed entries at start-up).
    void addEntry(const QString& address);

    // Records an announced navigation to `address`: while the list holds more than
    // 25 entries the oldest visited address (position 3) goes; the address is
    // appended unless an entry equals it exactly (letter case counts); it becomes the
    // current text of the address box.
    void record(const QString& address);

    const QStringList& entries() const { return entries_; }
    // The text the address box shows; empty until the first recording.
    const QString& current() const { return current_; }

private:
    QStringList entries_;
    QString current_;
};

// The three fixed entries: the beacon network's schedule page, the home page of a
// second site and a web search for the beacons. Read from section "Properties" keys
// "WebScheduleAddress", "WebSiteAddress" and "WebSearchAddress"; an absent or empty
// key gives the built-in address.
std::array<QString, AddressHistory::kFixedCount> fixedWebAddresses(const SettingsStore& store);

} // namespace beacons
