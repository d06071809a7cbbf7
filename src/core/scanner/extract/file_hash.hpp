#pragma once
// The two content fingerprints of a file. The full hash (BLAKE3 of every byte)
// is the file's content identity for duplicate detection and reconciliation; the
// quick fingerprint (BLAKE3 of the size as 8 little-endian bytes and, above
// 2 MiB, the first and last MiB, else the whole content) is what a rescan
// compares, reading at most 2 MiB.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::extract {

// Lower-case hexadecimal of a 32-byte BLAKE3 digest (64 characters).
using FileHash = std::string;

// Errors are the open, read or seek error that stopped the hash. The full hash
// also stops, with an interrupted error, soon after keep_going() turns false (an
// empty one never does), as it reads the whole of a file that may be large.
media::Result<FileHash> full_file_hash(const std::filesystem::path& path, const std::function<bool()>& keep_going = {});
media::Result<FileHash> quick_file_hash(const std::filesystem::path& path);

// Over `reader` from where it stands (callers pass it at 0), for a file of
// `size` bytes. A short read in the exact 1 MiB reads is an unexpected end of
// file; a reader shorter than 1 MiB with a size above 2 MiB fails with "seek
// before the start of the file".
media::Result<FileHash> quick_reader_hash(media::ReadSeek& reader, std::uint64_t size);

// Files up to this size are fingerprinted whole.
inline constexpr std::uint64_t kQuickHashWholeLimit = 2 * 1024 * 1024;

// The quick fingerprint of a file whose whole content (at most
// kQuickHashWholeLimit bytes) is in `content`: the same value quick_reader_hash
// gives, without reading the file again.
FileHash quick_hash_of_content(std::span<const std::uint8_t> content);

}  // namespace larkspin::scanner::extract
