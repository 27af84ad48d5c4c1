// Small file helpers shared by the Keyloom tests.
#ifndef KEYLOOM_TESTS_TESTFILES_H
#define KEYLOOM_TESTS_TESTFILES_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace keyloom_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system temporary folder, removed with its
// contents when the object goes. Every test gets its own, so tests may run
// in parallel.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/keyloom-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            path_ = name.data();
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            nftw(
                path_.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); },
                8, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t le32(const Bytes& b, std::size_t offset) {
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
           (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

inline std::uint16_t le16(const Bytes& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

inline void putLe32(Bytes& b, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline void putLe16(Bytes& b, std::size_t offset, std::uint16_t v) {
    b[offset] = static_cast<std::uint8_t>(v);
    b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A 44-byte header laid out as the library writes it, followed by dataBytes
// bytes counting up from 0.
inline Bytes waveFile(std::uint32_t sampleRate, std::uint16_t bits, std::uint16_t channels,
                      std::size_t dataBytes) {
    Bytes b(44 + dataBytes);
    const char* ids[] = {"RIFF", "WAVE", "fmt ", "data"};
    const std::size_t at[] = {0, 8, 12, 36};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            b[at[i] + j] = static_cast<std::uint8_t>(ids[i][j]);
        }
    }
    putLe32(b, 4, static_cast<std::uint32_t>(36 + dataBytes));
    putLe32(b, 16, 16);
    putLe16(b, 20, 1);
    putLe16(b, 22, channels);
    putLe32(b, 24, sampleRate);
    putLe32(b, 28, (channels * sampleRate * bits) >> 3);
    putLe16(b, 32, static_cast<std::uint16_t>(channels * bits / 8));
    putLe16(b, 34, bits);
    putLe32(b, 40, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < dataBytes; ++i) {
        b[44 + i] = static_cast<std::uint8_t>(i);
    }
    return b;
}

// The library's 44-byte header for the format, then zeros up to length bytes
// in all, left as a hole: a file of many gigabytes that takes no disk space.
inline bool writeSparseWaveFile(const std::string& path, std::uint32_t sampleRate,
                                std::uint16_t bits, std::uint16_t channels, std::uint64_t length) {
    writeFile(path, waveFile(sampleRate, bits, channels, 0));
    return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

} // namespace keyloom_test

#endif
