#pragma once
// The form in which MusicBrainz identifiers are written into tags, and the
// title a file with an empty one takes from its name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::tagio {

// The values of one identifier as written: the text trimmed (blank: none); a
// single-valued identifier is the trimmed text with ASCII letters lower-cased;
// a multi-valued one (artist ids, album-artist ids) is split at every ';', each
// piece trimmed, blank pieces dropped, the rest lower-cased.
std::vector<std::string> split_musicbrainz_ids(bool multi, std::string_view text);

// The file's name without its last extension ("a.b" for a.b.mp3, ".hidden"
// whole), or "Unknown" when the path has no name or it is not valid UTF-8.
std::string title_from_file_name(const std::filesystem::path& path);

}  // namespace larkspin::tagio
