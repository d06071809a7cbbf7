#pragma once
// Writing a zip archive into a file the caller has open (an atomic_write
// partial). Every entry gets the same options: Deflate at level 6, Unix mode
// 0100644 in the external attributes and one modification time; entries are
// stored in the order they were added, no directory entries, and never with the
// ZIP64 extension: an entry over 4 GiB - 1 bytes is refused when it is added, so
// the archive fails before anything could replace the caller's target.
//
// Data is read and compressed when the archive is finished, so the files named
// by add_file must stay in place until finish() returns. Blocking file I/O and
// CPU work; one thread at a time per writer.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::archive {

// A failure of the zip library or of an entry; the text is the library's (or
// names the entry that cannot be stored).
struct ZipWriteError {
    std::string message;
};

// The largest entry an archive without ZIP64 can hold.
inline constexpr std::uint64_t kMaxEntryBytes = 0xFFFF'FFFFULL;

class ZipWriter {
public:
    // An empty archive written to `fd` (open for reading and writing; not owned,
    // not closed). `modified` is the time every entry carries, stored as its UTC
    // wall-clock fields in the DOS date and time.
    static tl::expected<ZipWriter, ZipWriteError> start(int fd, std::time_t modified);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // An archive never finished is dropped: nothing more is written to the file.
    ~ZipWriter();

    // An entry holding `bytes` (kept by the writer until finish()).
    tl::expected<void, ZipWriteError> add_bytes(std::string_view name, std::string bytes);

    // An entry holding the file's content, read at finish(). Refused when the file
    // is larger than kMaxEntryBytes or cannot be examined.
    tl::expected<void, ZipWriteError> add_file(std::string_view name, const std::filesystem::path& file);

    // Compresses and writes every entry and the central directory. The writer is
    // spent afterwards, whatever the outcome.
    tl::expected<void, ZipWriteError> finish();

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace larkspin::archive
