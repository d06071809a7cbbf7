/*
 * Passes the frames, with an empty second argument, to the shared credit choice and returns its
 * names alone.
 */
#include "core/tagio/id3_artists.hpp"

#include "core/canonical/id3_credit.hpp"

namespace larkspin::id3 {

std::optional<std::string> lead_artists(std::span<const io::id3_frames::Frame> frames) {
    return canonical::best_id3_artist_credit(frames, {}).names;
}

}  // namespace larkspin::id3
