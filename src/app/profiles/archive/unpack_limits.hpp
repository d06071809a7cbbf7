#pragma once
// How much a profile archive may unpack to. An archive is outside input: a few
// megabytes of Deflate data can inflate to gigabytes, so every entry the readers
// inflate has a limit, the entries of one import have a limit together, and the
// readers count the bytes as they inflate rather than trust the sizes the
// archive's directory declares. Beside these, the free space of the target's
// file system is checked before anything is written.
#include <cstdint>

namespace larkspin::profiles::archive {

// "manifest.json": five short fields, a few hundred bytes from any writer.
inline constexpr std::uint64_t kManifestLimit = 1'048'576;

// "data.db": the largest entry the archive format can carry, since entries are
// written without the 64-bit size extension and the writer refuses a bigger
// database. A large library's database is legitimately gigabytes, so no tighter
// fixed limit fits; what stops a database bomb early is its first block instead,
// which must be a database header whose own size bounds the rest.
inline constexpr std::uint64_t kDatabaseEntryLimit = 4'294'967'295;

// One "artwork/" or "metadata_artwork/" file: covers and artist pictures with
// their thumbnails. The largest the program stores come from tags and shared
// folders (covers of up to 16 MiB in tags, folder pictures fetched up to 32 MiB;
// downloaded pictures are held to 4 to 10 MiB), so 256 MiB leaves room for any
// picture a user keeps and refuses the gigabyte entries a bomb is made of.
inline constexpr std::uint64_t kArtworkEntryLimit = 268'435'456;

// Everything one import unpacks: the largest database and an artwork cache of
// 60 GiB (hundreds of thousands of covers with their thumbnails), far beyond a
// real profile, but finite, so that a bomb of many entries each within its own
// limit is refused too before anything is written.
inline constexpr std::uint64_t kArchiveUnpackLimit = 68'719'476'736;

}  // namespace larkspin::profiles::archive
