#pragma once
// The artist credits a file carries now (track artists and album artist, each with
// its MusicBrainz ids), and the write of a tag edit that keeps those ids in line
// with the edited names: ids that belonged to a renamed artist must not stay.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/io/id3_frames.hpp"
#include "core/scanner/tags/file_tags.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin::scanner::extract {

struct FileArtistCredits {
    std::string artists;                       // "; "-joined; empty when the file names none
    std::vector<std::string> artist_mbids;
    std::string album_artist;                  // the album-artist values joined with "; "
    std::vector<std::string> album_artist_values;  // one text per value, in the file's order
    std::vector<std::string> album_artist_mbids;
    bool operator==(const FileArtistCredits&) const = default;
};

// The credits of a file: for a DSF file from its ID3v2 block, for any other file
// from its primary (else first) tag. None when the file cannot be opened or its
// tags cannot be read; an empty record when it carries no credits.
std::optional<FileArtistCredits> artist_credits_of_file(const std::filesystem::path& path);

// The credits of opened tags (the primary tag, else the first).
FileArtistCredits artist_credits_of_tags(const FileTags& file);

// The credits of an ID3v2 tag's frames (a DSF file's block).
FileArtistCredits artist_credits_of_id3_frames(std::span<const io::id3_frames::Frame> frames);

// A copy of `edit` whose MusicBrainz artist fields follow its names: an edited
// artist credit without ids gets the file's ids re-ordered onto its names (or
// cleared when they cannot be placed); an album artist whose canonical key
// changes loses the file's album-artist id. Unknown file credits change nothing.
tagio::FieldMap keep_mbids_in_line(const std::optional<FileArtistCredits>& file, const tagio::FieldMap& edit);

// keep_mbids_in_line over the file's current credits, then the write of the
// adjusted edit; answers the edit as written (so the caller stores the same ids)
// or the writer's error. It sits here, not beside the tag byte rewriters of
// core/tagio: both the credit read and the edit writer go through TagLib, whose
// one home is this module.
tl::expected<tagio::FieldMap, std::string> write_tags_keeping_mbids(const std::filesystem::path& path,
                                                                    const tagio::FieldMap& edit);

}  // namespace larkspin::scanner::extract
