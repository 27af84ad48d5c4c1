// keyloom-gen: writes Morse text to a WAV file through CWAVGENFILE, so that
// the generator can be timed as a whole process next to other tools.
#include "keyloom.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: keyloom-gen FILE TEXT RATE_HZ BITS CHANNELS TONE_HZ UNIT_SAMPLES "
                     "[REPEATS]\n"
                     "  keys TEXT (REPEATS times, default 1) into FILE; exit status is the\n"
                     "  result of CWAVGENFILE (0 success, 3 file error, 4 invalid call)\n");
        return 2;
    }
    const long repeats = argc > 8 ? std::strtol(argv[8], nullptr, 10) : 1;
    std::string text;
    for (long i = 0; i < repeats; ++i) {
        text += argv[2];
    }
    return CWAVGENFILE(argv[1], text.c_str(),
                       static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                       static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10)),
                       static_cast<uint16_t>(std::strtoul(argv[5], nullptr, 10)),
                       static_cast<uint16_t>(std::strtoul(argv[6], nullptr, 10)), 0,
                       static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10)));
}
