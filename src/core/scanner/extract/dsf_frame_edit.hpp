#pragma once
// The read-modify-write of a DSF file's one ID3v2 block around an editor of its
// frames, for the tag writers that need more than one tag edit (the lyrics
// writer's synced keys). TagLib-facing: included only by the tag writers'
// sources.
#include <taglib/id3v2tag.h>

#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::scanner::extract {

// Edits the frames in memory; false when it changed nothing (the file is then
// not written).
using DsfFrameEditor = std::function<bool(TagLib::ID3v2::Tag& tag)>;

// Holds the file's write lock with its read-only state lifted, reads the block
// the checked header names (an empty version 2.4 block for none), runs `edit`
// and, when it changed something, writes the block back in the block's version
// and flushes. "this DSF file's header does not describe itself" for a header
// that does not; "not a DSF file, or its header does not describe itself" when
// it stops describing itself before the write.
tl::expected<void, std::string> edit_dsf_frames(const std::filesystem::path& path, const DsfFrameEditor& edit);

}  // namespace larkspin::scanner::extract
