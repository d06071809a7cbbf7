#pragma once
// The chapter frames ("CHAP") of an ID3v2.3 or 2.4 tag at the start of MP3
// audio, as a chapter list in normal form. Only frame headers are walked and only
// CHAP bodies read, within a byte budget, so a huge or hostile tag costs little.
// None of these fails: a tag that cannot be read gives an empty list.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>
#include <vector>

#include "core/podcast/chapter.hpp"

namespace larkspin::podcast::id3_chapters {

// The CHAP bytes read from one tag, and the frames walked, at most.
inline constexpr std::size_t kChapterByteBudget = 1'048'576;
inline constexpr std::size_t kFramesWalked = 65'536;

// From the first bytes of the audio (a fetched prefix, say). Pure.
std::vector<Chapter> from_bytes(std::span<const std::uint8_t> bytes, std::size_t budget);

// From a seekable stream positioned anywhere; reads from its start. Blocks on
// the stream's reads.
std::vector<Chapter> from_reader(std::istream& in, std::size_t budget);

// From a file, through an 8 KiB buffer, with the 1 MiB budget; a file that does
// not open gives an empty list. Blocking: call it on a blocking worker.
std::vector<Chapter> from_file(const std::filesystem::path& path);

}  // namespace larkspin::podcast::id3_chapters
