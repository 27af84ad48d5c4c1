#pragma once
// Times for the start-up harnesses, in milliseconds:
//   sinceProcessStart  from the process's start (field 22 of /proc/self/stat,
//                      in clock ticks since boot, so to 1/CLK_TCK = 10 ms,
//                      rounded down) to now, both on the boot-time clock
//   sinceMain          from the moment main() took its first timestamp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace measure {

inline double bootMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The process's start on the boot-time clock, in ms; negative when unreadable.
inline double processStartMs() {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char line[4096];
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    const char* p = std::strrchr(line, ')');
    if (!p)
        return -1;
    // Fields after the command: state is field 3; starttime is field 22.
    ++p;
    for (int field = 3; field <= 22; ++field) {
        while (*p == ' ')
            ++p;
        if (field == 22)
            return std::strtod(p, nullptr) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        while (*p && *p != ' ')
            ++p;
    }
    return -1;
}

class StartupClock {
public:
    StartupClock() : mainMs_(bootMs()), startMs_(processStartMs()) {}
    double sinceProcessStart() const { return bootMs() - startMs_; }
    double sinceMain() const { return bootMs() - mainMs_; }
    double mainAfterProcessStart() const { return mainMs_ - startMs_; }

private:
    double mainMs_;
    double startMs_;
};

} // namespace measure
