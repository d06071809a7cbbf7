#include "core/tagio/id3_artists.hpp"

#include "core/base/strings.hpp"

namespace larkspin::tagio {

namespace {

using io::id3_frames::Frame;

std::vector<std::string> artist_frame_values(std::span<const Frame> frames, bool artists_list) {
    std::vector<std::string> values;
    for (const auto& frame : frames) {
        const bool wanted = artists_list ? frame.id == "TXXX" && base::equals_lower_ascii(frame.description, "artists")
                                         : frame.id == "TPE1";
        if (!wanted) continue;
        values.insert(values.end(), frame.values.begin(), frame.values.end());
        // Every "artists" user text frame counts; of "TPE1" only the first frame.
        if (!artists_list) break;
    }
    return values;
}

}  // namespace

canonical::TagArtistCredit best_id3_artist_credit(std::span<const Frame> frames, const std::vector<std::string>& ids) {
    return canonical::best_artist_credit(artist_frame_values(frames, true), artist_frame_values(frames, false), ids);
}

}  // namespace larkspin::tagio

namespace larkspin::id3 {

std::optional<std::string> lead_artists(std::span<const io::id3_frames::Frame> frames) {
    return tagio::best_id3_artist_credit(frames, {}).names;
}

}  // namespace larkspin::id3
