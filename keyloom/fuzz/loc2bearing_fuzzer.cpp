// Fuzzes LOC2BEARING with arbitrary bytes. The input is split at its first
// 0 byte into two strings, each copied into a heap block that ends exactly at
// its terminator, so that AddressSanitizer catches any read past a string.
// Checks the contract: result code 0-3, outputs untouched on failure,
// finite distance and a bearing from 0 to 360 on success.
#include "keyloom.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<char[]> exactString(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const void* split = std::memchr(data, 0, size);
    const std::size_t firstSize =
        split != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(split) - data)
                         : size;
    const std::size_t secondStart = split != nullptr ? firstSize + 1 : size;
    const auto from = exactString(data, firstSize);
    const auto to = exactString(data + secondStart, size - secondStart);

    double km = -1.5;
    double deg = -2.5;
    const int16_t result = LOC2BEARING(from.get(), to.get(), &km, &deg);
    if (result < 0 || result > 3) {
        std::abort();
    }
    if (result != 0) {
        if (km != -1.5 || deg != -2.5) {
            std::abort();
        }
        return 0;
    }
    if (!std::isfinite(km) || km < 0 || km > 20100 || !(deg >= 0 && deg <= 360)) {
        std::abort();
    }
    return 0;
}
