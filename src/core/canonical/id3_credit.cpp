/*
 * Scans the frames twice, once for each artist field, and hands both value lists to
 * best_artist_credit.
 */
#include "core/canonical/id3_credit.hpp"

#include "core/base/strings.hpp"

namespace larkspin::canonical {

namespace {

using io::id3_frames::Frame;

std::vector<std::string> id3_credit_frame_values(std::span<const Frame> frames, bool artists_list) {
    std::vector<std::string> values;
    for (const auto& frame : frames) {
        const bool wanted = artists_list ? frame.id == "TXXX" && base::equals_lower_ascii(frame.description, "artists")
                                         : frame.id == "TPE1";
        if (!wanted) continue;
        // Values of several "artists" frames are appended in frame order, which matters because
        // ids are paired by position.
        values.insert(values.end(), frame.values.begin(), frame.values.end());
        // The first "TPE1" frame ends the scan even when it has no values.
        if (!artists_list) break;
    }
    return values;
}

}  // namespace

TagArtistCredit best_id3_artist_credit(std::span<const Frame> frames, const std::vector<std::string>& ids) {
    return best_artist_credit(id3_credit_frame_values(frames, true), id3_credit_frame_values(frames, false), ids);
}

}  // namespace larkspin::canonical
