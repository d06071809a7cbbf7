#pragma once
// The walk over an MP4 file's atoms that comes before TagLib's. TagLib 1.13 reads
// the atom tree by recursion, one call per level of the containers it knows, and
// keeps an object per atom: a file of 60,000 nested "moov" atoms (480 KB)
// overflows the stack of the thread reading it, and one of millions of tiny atoms
// takes gigabytes. The same tree is walked here without recursion, and such a
// file is refused before TagLib sees it.
#include <filesystem>
#include <optional>
#include <string>

#include <taglib/tiostream.h>

namespace larkspin::scanner::tags {

// Real files nest about seven deep (moov, trak, mdia, minf, stbl, stsd; moov,
// udta, meta, ilst, item, data) and hold a few hundred atoms; a long fragmented
// file some tens of thousands.
inline constexpr std::size_t kMp4MaxAtomDepth = 32;
inline constexpr std::size_t kMp4MaxAtoms = 200'000;

// Why TagLib must not read the stream as MP4, or none when it may. Reads from
// the start and leaves the position anywhere; a damaged tree TagLib would stop
// reading early is not refused here.
std::optional<std::string> mp4_atoms_refusal(TagLib::IOStream& stream);

// The same for a file; none when the file cannot be opened (TagLib then fails
// to open it too).
std::optional<std::string> mp4_atoms_refusal(const std::filesystem::path& path);

}  // namespace larkspin::scanner::tags
