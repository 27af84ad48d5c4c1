// LOC2BEARING per call against Hamlib on the same locator pairs: two
// locator2longlat() calls and one qrb() make up Hamlib's equivalent.
#include "keyloom.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef KEYLOOM_BENCH_HAMLIB
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#endif

namespace {

// The published example paths followed by random pairs over the whole grid.
const std::vector<std::pair<std::string, std::string>>& locatorPairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = [] {
        std::vector<std::pair<std::string, std::string>> p = {
            {"CM87xh", "FN30as"}, {"FN30as", "CM87xh"}, {"CM87xh", "QE88tw"}, {"CM87xh", "GF05ti"}};
        std::mt19937 random(7);
        auto locator = [&random] {
            std::string s(6, ' ');
            s[0] = static_cast<char>('A' + random() % 18);
            s[1] = static_cast<char>('A' + random() % 18);
            s[2] = static_cast<char>('0' + random() % 10);
            s[3] = static_cast<char>('0' + random() % 10);
            s[4] = static_cast<char>('a' + random() % 24);
            s[5] = static_cast<char>('a' + random() % 24);
            return s;
        };
        while (p.size() < 1024) {
            p.emplace_back(locator(), locator());
        }
        return p;
    }();
    return pairs;
}

void BM_Loc2Bearing(benchmark::State& state) {
    const auto& pairs = locatorPairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& pair = pairs[i++ & 1023];
        double km;
        double deg;
        benchmark::DoNotOptimize(LOC2BEARING(pair.first.c_str(), pair.second.c_str(), &km, &deg));
        benchmark::DoNotOptimize(km);
        benchmark::DoNotOptimize(deg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Loc2Bearing);

#ifdef KEYLOOM_BENCH_HAMLIB
void BM_HamlibLocatorQrb(benchmark::State& state) {
    // Hamlib traces every call to stderr unless told not to.
    rig_set_debug(RIG_DEBUG_NONE);
    const auto& pairs = locatorPairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& pair = pairs[i++ & 1023];
        double lon1;
        double lat1;
        double lon2;
        double lat2;
        double km;
        double deg;
        locator2longlat(&lon1, &lat1, pair.first.c_str());
        locator2longlat(&lon2, &lat2, pair.second.c_str());
        benchmark::DoNotOptimize(qrb(lon1, lat1, lon2, lat2, &km, &deg));
        benchmark::DoNotOptimize(km);
        benchmark::DoNotOptimize(deg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HamlibLocatorQrb);
#endif

} // namespace

BENCHMARK_MAIN();
