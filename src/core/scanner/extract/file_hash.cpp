/*
 * Streams file bytes into a BLAKE3 hasher and gives back either a complete hex digest or the error
 * that stopped the reading, never a partial digest. The path functions open the file and hand it
 * on: the full hash to hash_to_end, the quick one, with the size from stat, to quick_reader_hash.
 * Quick hashes feed the size before the content, and quick_hash_of_content must keep that same
 * order for its values to match those of quick_reader_hash.
 */
#include "core/scanner/extract/file_hash.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/hash/blake3.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::scanner::extract {
namespace {

constexpr std::size_t kHashBlock = 64 * 1024;
constexpr std::uint64_t kHashMiB = 1024 * 1024;

// Blocks read between two looks at the caller's stop: a MiB, a few milliseconds
// of reading, so that a stop is heard within a large file.
constexpr std::size_t kHashBlocksBetweenStops = 16;

// Feeds blocks until a read returns 0 bytes, or until keep_going() turns false
// (an empty one never does).
media::Result<void> hash_to_end(media::ReadSeek& source, blake3::Hasher& hasher,
                                const std::function<bool()>& keep_going = {}) {
    std::vector<std::uint8_t> block(kHashBlock);
    for (std::size_t blocks = 0;; ++blocks) {
        // The check also runs at block 0, so a stop that is already set ends the hash before the
        // first read.
        if (keep_going && blocks % kHashBlocksBetweenStops == 0 && !keep_going())
            return tl::unexpected(media::Error::io(media::IoKind::Interrupted, "the hash was stopped"));
        auto got = source.read(block);
        if (!got) {
            // An interrupted read is tried again and still counts as a block; only the stop above
            // returns Interrupted to the caller.
            if (got.error().kind == media::Error::Kind::Io && got.error().io_kind == media::IoKind::Interrupted) continue;
            return tl::unexpected(got.error());
        }
        if (*got == 0) return {};
        hasher.update(std::span<const std::uint8_t>(block.data(), *got));
    }
}

media::Result<void> hash_exact_mib(media::ReadSeek& source, blake3::Hasher& hasher) {
    std::vector<std::uint8_t> buffer(kHashMiB);
    auto got = media::read_fully(source, buffer);
    if (!got) return tl::unexpected(got.error());
    // A short read would otherwise hash the zeros left in the rest of the buffer as if they were
    // content.
    if (*got != buffer.size()) return tl::unexpected(media::Error::unexpected_eof());
    hasher.update(buffer);
    return {};
}

// The file size as 8 little-endian bytes, the start of every quick fingerprint.
void hash_size_prefix(blake3::Hasher& hasher, std::uint64_t size) {
    std::uint8_t size_bytes[8];
    // Shifting gives the same bytes on every host: size 258 (0x0102) becomes 02 01 and six zeros.
    for (int i = 0; i < 8; ++i) size_bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    hasher.update(std::span<const std::uint8_t>(size_bytes, 8));
}

}  // namespace

media::Result<FileHash> full_file_hash(const std::filesystem::path& path, const std::function<bool()>& keep_going) {
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    blake3::Hasher hasher;
    if (auto done = hash_to_end(**file, hasher, keep_going); !done) return tl::unexpected(done.error());
    return blake3::hex(hasher.finish());
}

media::Result<FileHash> quick_file_hash(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return tl::unexpected(media::io_error_from_errno(errno));
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    return quick_reader_hash(**file, static_cast<std::uint64_t>(info.st_size));
}

FileHash quick_hash_of_content(std::span<const std::uint8_t> content) {
    blake3::Hasher hasher;
    hash_size_prefix(hasher, content.size());
    hasher.update(content);
    return blake3::hex(hasher.finish());
}

media::Result<FileHash> quick_reader_hash(media::ReadSeek& reader, std::uint64_t size) {
    blake3::Hasher hasher;
    hash_size_prefix(hasher, size);
    // Exactly 2 MiB is still read whole. For 3 MiB, bytes 0 to 1 MiB are hashed, the seek lands at
    // 2 MiB and the last MiB follows; the MiB between is not read.
    if (size > kQuickHashWholeLimit) {
        if (auto first = hash_exact_mib(reader, hasher); !first) return tl::unexpected(first.error());
        auto at = reader.seek(media::Whence::End, -static_cast<std::int64_t>(kHashMiB));
        if (!at) return tl::unexpected(at.error());
        if (auto last = hash_exact_mib(reader, hasher); !last) return tl::unexpected(last.error());
    } else if (auto done = hash_to_end(reader, hasher); !done) {
        return tl::unexpected(done.error());
    }
    return blake3::hex(hasher.finish());
}

}  // namespace larkspin::scanner::extract
