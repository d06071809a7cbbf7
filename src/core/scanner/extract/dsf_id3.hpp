#pragma once
// The ID3v2 frames of a DSF file: the block whose offset the file's "DSD " chunk
// names, after a check that the header describes the file.
#include <filesystem>
#include <optional>
#include <vector>

#include "core/io/id3_frames.hpp"

namespace larkspin::scanner::extract {

// The frames of the file's ID3v2 block; an empty list when the header names no
// block (offset 0) or no tag lies at the offset; none when the file is not a DSF
// file by its header, cannot be read, or its tag is refused or unreadable.
std::optional<std::vector<io::id3_frames::Frame>> dsf_id3_frames(const std::filesystem::path& path);

}  // namespace larkspin::scanner::extract
