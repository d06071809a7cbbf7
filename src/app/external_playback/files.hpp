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
inline constexpr std::size_t kMaxVisitedEntries = 200000;

// The audio files to play, in order: each given path in turn; a folder gives the
// audio files under it (links not followed, each folder's entries in byte order of
// their names, folders named ".larkspin" skipped); a file enters when the
// scanner's audio test accepts it. Paths that do not exist or cannot be read are
// dropped. At most kMaxListedFiles files; the walk stops after kMaxVisitedEntries
// entries in all. No failure of its own.
std::vector<std::filesystem::path> list_audio_files(const std::vector<std::filesystem::path>& paths);

// What the load of an outside file carries about it.
struct ExternalFileInfo {
    std::string title;  // the tag title, else the file name without extension
    std::optional<std::string> artist;
    std::optional<std::string> cover_path;  // a cover stored in the artwork folder
    std::uint64_t duration_ms = 0;
    audio::TrackGain gain;
};

// Reads the file's tags, stream properties and cover (stored into
// `artwork_folder`). No failure of its own: a file that cannot be read gives its
// file name and a duration of 0.
ExternalFileInfo read_file_track(const std::filesystem::path& file, const std::filesystem::path& artwork_folder);

}  // namespace larkspin::external_playback
