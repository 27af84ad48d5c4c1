#include "ByteStore.h"

#include <cstring>
#include <limits>

namespace keyloom {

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
    // long is the widest offset the C library takes everywhere: 64 bits on
    // 64-bit Linux, where a WAV file's 4 GB of samples can be walked past;
    // 32 bits elsewhere, where seeks stop at 2 GB.
    return file_ != nullptr &&
           offset <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()) &&
           std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::uint64_t FileStore::position() {
    const long offset = file_ != nullptr ? std::ftell(file_) : -1;
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

std::uint64_t FileStore::length() {
    if (file_ == nullptr) {
        return 0;
    }
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
        return 0;
    }
    const long end = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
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
