#pragma once
// A plain file as a byte source; an opened descriptor is closed with the object,
// a borrowed one is left to its owner.
#include <memory>
#include <string>

#include "core/media/read_seek.hpp"

namespace larkspin::media {

class FileSource final : public ReadSeek {
public:
    // Opens `path` for reading; the error's text is the system's message.
    static Result<std::unique_ptr<FileSource>> open(const std::string& path);
    // Reads `fd` without owning it: a writer that already holds the file open
    // reads it through the same descriptor instead of opening the path again,
    // which could name another file by then. `fd` must outlive the source.
    static std::unique_ptr<FileSource> borrow(int fd);

    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override;

private:
    FileSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
    int fd_;
    bool owned_;
    std::uint64_t position_ = 0;
};

// The I/O error for an errno value, with the system's text.
Error io_error_from_errno(int err);

}  // namespace larkspin::media
