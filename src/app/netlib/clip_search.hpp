#pragma once
// The clip of a track on a network share, found the way a local track's clip is
// (the same candidate order and "clips" folders) but through the share: folder
// listings, the first bytes of Matroska files and the boxes of MP4 files.
// Blocking; nothing here fails outward: a failure only means no clip there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/scanner/clips/track_clip.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

// One lookup's view of a share; it remembers the sizes its listings gave so the
// file tests that follow ask the share nothing more about them.
class ClipSearchContext {
public:
    explicit ClipSearchContext(std::shared_ptr<LiveNetworkSource> source) : source_(std::move(source)) {}

    // The folder's entries in the share's order (paths inside the source); none
    // when it cannot be listed. Entries with unsafe names are left out.
    std::optional<std::vector<scanner::clips::ListedEntry>> list(std::string_view folder);
    // An MP4-family file with a video track, or a file that starts with the EBML
    // signature of Matroska and WebM.
    bool is_clip(std::string_view path);
    // An MP4-family container with a video track.
    bool has_video(std::string_view path);

    const std::shared_ptr<LiveNetworkSource>& source() const noexcept { return source_; }

private:
    std::shared_ptr<LiveNetworkSource> source_;
    std::unordered_map<std::string, std::uint64_t> known_sizes_;
};

// Where a track's clip lies.
enum class ClipPlace : std::uint8_t { Beside = 0, ClipsFolder = 1, TrackItself = 2 };

// The first candidate of `entries` for the track stem that is a clip.
std::optional<std::string> search_folder(ClipSearchContext& context, const std::vector<scanner::clips::ListedEntry>& entries,
                                         std::string_view track_stem, std::string_view track_path);

// The clip of the track at `track_path` (inside `folder`, whose last part is
// `parent_name`): beside it, then in its "clips" folders ("Clips" first), then
// the track itself when it is an MP4-family video. A track inside a "clips"
// folder is only tested for itself.
std::optional<std::pair<std::string, ClipPlace>> find_for_track(ClipSearchContext& context, std::string_view folder,
                                                                std::optional<std::string_view> parent_name,
                                                                std::string_view track_path,
                                                                std::string_view file_name);

}  // namespace larkspin::netlib
