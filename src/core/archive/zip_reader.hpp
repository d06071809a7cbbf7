#pragma once
// The one reader of zip archives (plug-in archives, profile archives): open one
// held in memory or on disk, list its entries with their sizes, and stream an
// entry's bytes. The rule that keeps an entry's name inside the folder it is
// unpacked into lives here too (`enclosed_name`), so that every unpacking caller
// applies the same one. libzip stays inside this module.
//
// A reader and the streams it opens belong to one thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::archive {

// What went wrong: the archive library's own text, or an entry that inflated
// past the limit its reader set (`kind` says which; `message` reads either way).
enum class ZipReadFailure : std::uint8_t { Library, PastLimit };
struct ZipReadError {
    std::string message;
    ZipReadFailure kind = ZipReadFailure::Library;
};

struct ZipEntryInfo {
    std::uint64_t index = 0;
    // The stored name as UTF-8: read as UTF-8 when it is valid UTF-8, else from
    // code page 437, the zip format's own encoding for names without the UTF-8 flag.
    std::string name;
    std::uint64_t size = 0;  // uncompressed bytes, as the archive states them
    bool is_folder = false;  // a stored name ending in "/" or "\"
    bool is_link = false;    // made by a Unix archiver from a symbolic link
    // The stored name holds a NUL byte (which `name`, as libzip gives it, shows
    // as a space).
    bool name_has_nul = false;
};

// The relative path an entry may be unpacked to, with "/" between its parts, or
// none when it must not be unpacked: a link, a name holding a NUL, an absolute
// name, or one whose ".." parts climb above the archive's root. "\" counts as a
// separator (archives made on Windows use it), "." parts are dropped and ".."
// parts are resolved, so the result names exactly the place inside the root that
// the entry goes to (possibly the root itself: "").
std::optional<std::string> enclosed_name(const ZipEntryInfo& entry);

class ZipReader;

// The bytes of one entry, decompressed as they are read, never more than the
// limit it was opened with: the bytes are counted as they inflate, whatever the
// archive's directory says of the entry's size.
class ZipEntryStream {
public:
    ZipEntryStream(ZipEntryStream&&) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) noexcept;
    ~ZipEntryStream();

    // Up to out.size() bytes; 0 at the end of the entry. A damaged entry (its
    // checksum, its compressed data) fails; so does an entry that yields more
    // than the limit (ZipReadFailure::PastLimit), after inflating at most one
    // byte past it and handing none of those bytes out.
    tl::expected<std::size_t, ZipReadError> read(std::span<std::uint8_t> out);

private:
    friend class ZipReader;
    struct Handle;
    explicit ZipEntryStream(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// The text of ZipReadFailure::PastLimit: "inflates past <limit> bytes".
std::string past_limit_text(std::uint64_t limit);

class ZipReader {
public:
    // Reads the archive in `bytes`, which must outlive the reader and every
    // stream it opens; nothing is copied.
    static tl::expected<ZipReader, ZipReadError> open_memory(std::span<const std::uint8_t> bytes);
    // Reads the archive file at `path` (opened read-only).
    static tl::expected<ZipReader, ZipReadError> open_file(const std::filesystem::path& path);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    std::uint64_t entry_count() const noexcept;
    // The entry at `index` (0 .. entry_count() - 1).
    tl::expected<ZipEntryInfo, ZipReadError> entry(std::uint64_t index) const;
    // The entry whose stored name is exactly `name`, none when there is none.
    std::optional<ZipEntryInfo> find(std::string_view name) const;
    // The entry's bytes, at most `limit` of them (see ZipEntryStream). Every
    // caller states the limit: an archive is outside input, and a few kilobytes
    // of it can inflate to gigabytes.
    tl::expected<ZipEntryStream, ZipReadError> open(std::uint64_t index, std::uint64_t limit) const;

private:
    struct Archive;
    explicit ZipReader(std::unique_ptr<Archive> archive);
    std::unique_ptr<Archive> archive_;
};

}  // namespace larkspin::archive
