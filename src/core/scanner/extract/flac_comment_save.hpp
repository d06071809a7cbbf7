#pragma once
// The save of a FLAC copy's edited Vorbis comments through the metadata block
// writer (over the old metadata where they fit, else into a grown region, else
// the tag library's full save), checked by reading the copy back. TagLib-facing:
// included only by the tag writers' sources.
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::scanner::extract {

namespace flac_blocks {

// `file` is the copy at `copy`, read into memory; `comment` its comments as
// edited. Fails with kCommentsNotKept when the copy does not hold them after.
tl::expected<void, std::string> save_flac(const std::filesystem::path& copy, TagLib::FLAC::File& file,
                                          TagLib::Ogg::XiphComment& comment);

}  // namespace flac_blocks

namespace flac_guard {

// The tag library's full save of the in-memory copy into the file at `copy`,
// without the ID3v2 tag it read.
tl::expected<void, std::string> save_with_tag_writer(const std::filesystem::path& copy, TagLib::FLAC::File& file);

// save_with_tag_writer, then the copy read back against the comments the
// in-memory file holds (verify_comments); the first failure.
tl::expected<void, std::string> save_and_verify_comments(const std::filesystem::path& copy, TagLib::FLAC::File& file);

}  // namespace flac_guard

}  // namespace larkspin::scanner::extract
