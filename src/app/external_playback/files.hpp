#pragma once
// The blocking file work of playing files from outside the library: which of the
// handed paths are audio files to play, and what a file says about itself for
// playback and display. Both read the disk; call them on a blocking thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/audio/engine/command.hpp"

namespace larkspin::external_playback {

inline constexpr std::size_t kMaxListedFiles = 5000;
// Folder entries one listing looks at, over all its folders: the walk ends
// before the entry that would pass this count.
inline constexpr std::size_t kMaxVisitedEntries = 199'999;

// A path that names a regular file (links followed) that the scanner's audio
// test accepts.
bool is_playable_file(const std::filesystem::path& path);

// The audio files to play, in order: each given path in turn; a folder gives the
// audio files under it (links not followed, each folder's entries in byte order of
// their names, folders named ".larkspin" skipped); a file enters when the
// scanner's audio test accepts it. Paths that do not exist or cannot be read are
// dropped. At most kMaxListedFiles files; the walk stops after kMaxVisitedEntries
// entries in all (`max_entries`, which tests lower). No failure of its own.
std::vector<std::filesystem::path> expand_paths(const std::vector<std::filesystem::path>& paths,
                                                std::size_t max_entries = kMaxVisitedEntries);

// The playable files of `paths`, in order, with the index among them of the
// first kept path whose place in `paths` is at or after `start` (the last kept
// one when none is). None when no path is playable.
struct PlayableFiles {
    std::vector<std::filesystem::path> files;
    std::size_t index = 0;
};
std::optional<PlayableFiles> filter_playable(const std::vector<std::filesystem::path>& paths, std::size_t start);

// What the load of an outside file carries about it.
struct ExternalFileInfo {
    std::string title;  // the tag title, else the file name without extension
    std::optional<std::string> artist;
    std::optional<std::string> cover_path;  // a cover stored in the artwork folder
    std::uint64_t duration_ms = 0;
    audio::TrackGain gain;
};

// What the player shows of one file: its tags' title, artist and ReplayGain
// values, its length and a cover (the embedded picture, else its folder's,
// stored into `artwork_folder`). Only the tags and the stream's length are read:
// a file the scan would refuse still plays. No failure of its own: what cannot be
// read keeps its fallback (the file name, no artist, no cover, duration 0), and
// the folder's cover stands in whenever the file gives none.
ExternalFileInfo probe_file(const std::filesystem::path& file, const std::filesystem::path& artwork_folder);

}  // namespace larkspin::external_playback
