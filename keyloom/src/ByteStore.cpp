#include "ByteStore.h"

#include <cstring>
#include <limits>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace keyloom {

namespace {

// Offsets are 64-bit on every target, so that a file's real length is seen
// past 2 GB and 4 GB where long is 32 bits (32-bit Windows and Linux).
#if defined(_WIN32)
using FileOffset = __int64;
int seekFile(std::FILE* file, FileOffset offset, int origin) {
    return _fseeki64(file, offset, origin);
}
FileOffset tellFile(std::FILE* file) {
    return _ftelli64(file);
}
#else
using FileOffset = off_t;
int seekFile(std::FILE* file, FileOffset offset, int origin) {
    return fseeko(file, offset, origin);
}
FileOffset tellFile(std::FILE* file) {
    return ftello(file);
}
#endif

} // namespace

std::unique_ptr<FileStore> FileStore::openForReading(const char* fileName) {
    std::FILE* file = std::fopen(fileName, "rb");
    return file != nullptr ? std::unique_ptr<FileStore>(new FileStore(file)) : nullptr;
}

std::unique_ptr<FileStore> FileStore::openForWriting(const char* fileName) {
    std::FILE* file = std::fopen(fileName, "wb");
    return file != nullptr ? std::unique_ptr<FileStore>(new FileStore(file)) : nullptr;
}

FileStore::~FileStore() {
    close();
}

std::size_t FileStore::read(void* data, std::size_t size) {
    return file_ != nullptr ? std::fread(data, 1, size, file_) : 0;
}

std::size_t FileStore::write(const void* data, std::size_t size) {
    return file_ != nullptr ? std::fwrite(data, 1, size, file_) : 0;
}

bool FileStore::flush() {
    return file_ != nullptr && std::fflush(file_) == 0;
}

bool FileStore::seek(std::uint64_t offset) {
    return file_ != nullptr &&
           offset <= static_cast<std::uint64_t>(std::numeric_limits<FileOffset>::max()) &&
           seekFile(file_, static_cast<FileOffset>(offset), SEEK_SET) == 0;
}

std::uint64_t FileStore::position() {
    const FileOffset offset = file_ != nullptr ? tellFile(file_) : -1;
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

std::uint64_t FileStore::length() {
    if (file_ == nullptr) {
        return 0;
    }
    const FileOffset here = tellFile(file_);
    if (here < 0 || seekFile(file_, 0, SEEK_END) != 0) {
        return 0;
    }
    const FileOffset end = tellFile(file_);
    seekFile(file_, here, SEEK_SET);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

bool FileStore::close() {
    if (file_ == nullptr) {
        return true;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

std::size_t MemoryStore::read(void* data, std::size_t size) {
    const std::size_t count = size < size_ - position_ ? size : size_ - position_;
    if (count > 0) {
        std::memcpy(data, data_ + position_, count);
    }
    position_ += count;
    return count;
}

bool MemoryStore::seek(std::uint64_t offset) {
    if (offset > size_) {
        return false;
    }
    position_ = static_cast<std::size_t>(offset);
    return true;
}

} // namespace keyloom
