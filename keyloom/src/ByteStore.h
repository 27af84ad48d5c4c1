// The file behind a WaveStream: a seekable run of bytes, either a file on
// disk (through a buffered C stream) or a block of memory that can only be
// read. Keeping the WAV logic on this small interface lets it parse a header
// straight from memory, which is how the reader is fuzzed.
#ifndef KEYLOOM_BYTESTORE_H
#define KEYLOOM_BYTESTORE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace keyloom {

class ByteStore {
public:
    virtual ~ByteStore() = default;

    // Copies up to size bytes from the current position; returns how many.
    virtual std::size_t read(void* data, std::size_t size) = 0;
    // Writes size bytes at the current position; returns how many were taken.
    virtual std::size_t write(const void* data, std::size_t size) = 0;
    // Hands buffered output to the system; false on failure.
    virtual bool flush() = 0;
    // Moves to a byte offset from the start; false on failure.
    virtual bool seek(std::uint64_t offset) = 0;
    // Current byte offset from the start.
    virtual std::uint64_t position() = 0;
    // Total length in bytes.
    virtual std::uint64_t length() = 0;
    // Releases the store; false when pending output could not be written.
    virtual bool close() = 0;
};

// A file on disk. Opened in binary mode, so no line ends are translated.
class FileStore final : public ByteStore {
public:
    // Opens fileName for reading, or creates (empties) it for writing.
    // Returns null when the file cannot be opened or created.
    static std::unique_ptr<FileStore> openForReading(const char* fileName);
    static std::unique_ptr<FileStore> openForWriting(const char* fileName);

    ~FileStore() override;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    std::size_t read(void* data, std::size_t size) override;
    std::size_t write(const void* data, std::size_t size) override;
    bool flush() override;
    bool seek(std::uint64_t offset) override;
    std::uint64_t position() override;
    std::uint64_t length() override;
    bool close() override;

private:
    explicit FileStore(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

// A read-only view of caller-owned memory, which must outlive the store.
class MemoryStore final : public ByteStore {
public:
    MemoryStore(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t read(void* data, std::size_t size) override;
    std::size_t write(const void*, std::size_t) override { return 0; }
    bool flush() override { return true; }
    bool seek(std::uint64_t offset) override;
    std::uint64_t position() override { return position_; }
    std::uint64_t length() override { return size_; }
    bool close() override { return true; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace keyloom

#endif
