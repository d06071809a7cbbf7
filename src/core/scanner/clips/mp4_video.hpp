#pragma once
// Whether an MP4 file carries a video track: a walk over its box headers alone,
// so even a large video costs a handful of small reads.
#include <filesystem>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::clips {

// The box budget of one file, over all levels: each header read costs one, and
// reading stops once it is used up, so at most 4,096 headers are read.
inline constexpr int kMp4BoxBudget = 4096;

// True when a track of the "moov" box has the handler "vide" and its first
// sample description is a known video format (H.264, HEVC, AV1, VP8/9, ProRes,
// MPEG-4 Visual, Dolby Vision, encrypted video). Any read or seek error, a
// malformed box or a used-up budget gives false.
bool has_video_track(media::ReadSeek& source);

// The same for a local file; a file that cannot be opened gives false.
bool has_video_track(const std::filesystem::path& path);

}  // namespace larkspin::scanner::clips
