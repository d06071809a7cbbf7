#pragma once
// The ID3v2 tag at the start of a file whose format has no tag block of its own
// there: the one tag of a raw AAC (ADTS) stream that its players read, read,
// edited and written back where it lies; the stray one ahead of a Monkey's
// Audio stream, taken out. Only the tag's bytes change; the audio and any APEv2
// or ID3v1 tag after it keep their bytes. TagLib-facing: included only by the
// tag writers' sources.
#include <taglib/id3v2tag.h>

#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::scanner::extract {

// Edits the in-memory tag; false when it changed nothing.
using Id3v2Editor = std::function<bool(TagLib::ID3v2::Tag& tag)>;

// Hands the file's leading tag to `look` (nullptr when it has none), read
// through the compressed-frame guard; the read error.
tl::expected<void, std::string> look_at_leading_id3v2(const std::filesystem::path& path,
                                                      const std::function<void(const TagLib::ID3v2::Tag*)>& look);

// On a temporary copy: its leading tag (a new empty version 2.4 tag when it has
// none, unless `only_existing`, when a file without one is left alone) is
// edited and, when the editor changed something, the old tag's bytes are
// replaced by the new tag with 1,024 bytes of padding, in the old tag's version
// (2.3 stays 2.3); a tag left without frames is removed.
tl::expected<void, std::string> save_leading_id3v2(const std::filesystem::path& copy, const Id3v2Editor& edit,
                                                  bool only_existing);

}  // namespace larkspin::scanner::extract
