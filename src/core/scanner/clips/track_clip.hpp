#pragma once
// The clip of one track on disk, for the features that show a track's video: a
// video file with the track's name beside it or in a "clips" sub-folder, or the
// track itself when it is a music video. No table lists clips: each request
// looks again. Every function here blocks (folder listings, file reads) and
// none fails: an error of the file system only means nothing was found there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::scanner::clips {

enum class ClipOrigin : std::uint8_t { Sibling, ClipsDir, Itself };

constexpr auto describe(wire::Tag<ClipOrigin>) {
    return wire::enumeration<ClipOrigin>("ClipOrigin", {{ClipOrigin::Sibling, "sibling"},
                                                        {ClipOrigin::ClipsDir, "clips_dir"},
                                                        {ClipOrigin::Itself, "itself"}});
}

struct TrackClip {
    // The listed entry's full path; for Itself the track path as the caller gave it.
    std::filesystem::path path;
    // The clip's stem is the track's letter for letter, not only once both are
    // lower-cased.
    bool exact_stem = true;
    ClipOrigin origin = ClipOrigin::Sibling;
    bool operator==(const TrackClip&) const = default;
};

// One entry of a folder listing. `is_dir` is set only for a real folder: a
// symbolic link to a folder is not one.
struct ListedEntry {
    std::string name;
    std::filesystem::path path;
    bool is_dir = false;
};

// The entries of `folder` whose names are valid UTF-8; an entry that cannot be
// examined is left out and the listing goes on. None when the folder cannot be
// opened.
std::optional<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder);

// Whether a file is a usable clip: a regular file (folders and symbolic links
// are refused) that is an MP4/M4V/MOV with a video track, or an MKV/WebM that
// starts with the EBML magic. Every error answers false.
bool is_playable_clip_file(const std::filesystem::path& path);

// The container of a clip file, by its lower-cased extension; the order is the
// order of preference among candidates.
enum class ClipKind : std::uint8_t { Mp4 = 0, M4v = 1, Mov = 2, Webm = 3, Mkv = 4 };

// The kind of a file name's extension (the text after its last "."; a name that
// starts with its only "." has none), compared after ASCII lower-casing.
std::optional<ClipKind> clip_kind_of_name(std::string_view name);

// One entry of a folder listing on a network share: its name, its path inside
// the source and whether it is a folder.
struct ShareClipEntry {
    std::string name;
    std::string rel_path;
    bool is_dir = false;
};

// A file that may be a track's clip. It refers to the listing entry and owns
// nothing.
struct ClipCandidate {
    std::string_view name;
    ClipKind kind = ClipKind::Mp4;
    // False when the entry's stem equals the track's stem byte for byte; true
    // when they differ only in letter case.
    bool stem_differs = false;
    const std::string* rel_path = nullptr;
};

// The entry as a clip candidate of the track whose stem is `track_stem`
// (`lower_stem` its Unicode lower-cased form): a clip extension and a stem equal
// under lower-casing; none otherwise. The caller leaves out folders and the
// track's own file.
std::optional<ClipCandidate> clip_file_candidate(std::string_view track_stem, std::string_view lower_stem,
                                                 const ShareClipEntry& entry);

// Best first: by kind, then exact-case stems, then name bytes.
bool clip_candidate_before(const ClipCandidate& a, const ClipCandidate& b);

// The entries of a listing that could be the clip of the track named
// `track_stem` at `track`, best first: not folders, not the track itself, a clip
// extension and the same stem under Unicode lower-casing; ordered by extension
// (mp4, m4v, mov, webm, mkv), then exact-case stems, then name bytes. Nothing is
// opened, so a caller that tests the content its own way (a network share) can
// walk the same order.
std::vector<const ListedEntry*> clip_candidates(const std::vector<ListedEntry>& listing, std::string_view track_stem,
                                                const std::filesystem::path& track);

// The first of clip_candidates for which is_playable_clip_file holds.
std::optional<std::filesystem::path> pick_clip_in_folder(const std::vector<ListedEntry>& listing,
                                                         std::string_view track_stem,
                                                         const std::filesystem::path& track);

// The listing's "clips" sub-folders (any ASCII case) in search order: "Clips"
// first, then the others by name bytes.
std::vector<const ListedEntry*> clips_folders(const std::vector<ListedEntry>& listing);

// The clip of the track at `track`: beside it, then in its "clips" sub-folders,
// then the track itself when it is an MP4-family file with a video track. A track
// inside a "clips" folder is only tested for itself; a name that is not valid
// UTF-8 has no clip. The track's folder is listed once.
std::optional<TrackClip> find_track_clip(const std::filesystem::path& track);

}  // namespace larkspin::scanner::clips
