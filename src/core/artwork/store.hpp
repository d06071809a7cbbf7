#pragma once
// Storing downloaded image bytes in an artwork folder under the name of their
// content hash (the BLAKE3 digest as 64 lower-case hex digits) with ".jpg".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace larkspin::artwork::metadata {

// Bytes the store takes: 1 to 4 MiB.
inline constexpr std::size_t kMaxStoredBytes = 4'194'304;

// The hash when the bytes are stored (or were there already: a file of the same
// name and length is left alone); none for empty or oversized bytes (silently)
// and for a failed write (WARN "metadata artwork write failed"). With
// `thumbnails`, queues the thumbnail job for the stored file. Blocking.
std::optional<std::string> store_artwork_bytes(std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& folder, bool thumbnails);

}  // namespace larkspin::artwork::metadata
