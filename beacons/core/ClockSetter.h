#pragma once
// Setting the system clock, behind an interface: the time dialog hands over the
// new UTC time and learns, possibly later, whether the system accepted it. Tests
// use a recording fake so that no test ever touches the machine's clock.

#include "TimeReply.h"

#include <QString>
#include <functional>

namespace beacons {

class ClockSetter {
public:
    // accepted: the system took the new time. reason: why not, for the user,
    // empty when accepted.
    using Done = std::function<void(bool accepted, const QString& reason)>;

    virtual ~ClockSetter() = default;

    // Asks the system to set its clock to `utc`. `done` runs once, on the caller's
    // thread, either before this returns or later from the event loop (for example
    // after the user has answered a permission prompt); a request still pending when
    // the setter is destroyed is never answered.
    virtual void setSystemTime(const SystemTimeRecord& utc, Done done) = 0;
};

} // namespace beacons
