#pragma once
// The clip of one track on disk, for the features that show a track's video: a
// video file with the track's name beside it or in a "clips" sub-folder, or the
// track itself when it is a music video.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace larkspin::scanner::clips {

enum class ClipPlace : std::uint8_t { BesideTrack, ClipsFolder, TrackItself };

struct TrackClip {
    std::filesystem::path path;
    bool exact_case = false;  // the clip's stem matches the track's in exact letter case
    ClipPlace place = ClipPlace::BesideTrack;
    bool operator==(const TrackClip&) const = default;
};

// Whether a file is a video clip: an MP4/M4V/MOV file with a video track, or an
// MKV/WebM file that starts with the EBML magic. Directories, symbolic links and
// every error answer false.
bool is_video_file(const std::filesystem::path& path);

// The clip of the track at `track`: beside it first (mp4, m4v, mov, webm, mkv in
// that order, exact-case stems first), then in its "clips" sub-folders ("Clips"
// first), then the track itself when it is an MP4 with a video track.
std::optional<TrackClip> find_track_clip(const std::filesystem::path& track);

}  // namespace larkspin::scanner::clips
