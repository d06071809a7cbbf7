/*
 * Takes the channel count from the one field that the kind selects, ignoring the others.
 */
#include "core/media/channels_desc.hpp"

#include <bit>

namespace larkspin::media {

std::size_t ChannelsDesc::count() const {
    switch (kind) {
        case Kind::None: return 0;
        case Kind::Positioned: return static_cast<std::size_t>(std::popcount(mask));
        case Kind::Discrete: return discrete;
        // Order 1 gives 2 * 2 = 4 channels, order 3 gives 16.
        case Kind::Ambisonic: return static_cast<std::size_t>(ambisonic_order + 1) * (ambisonic_order + 1);
        case Kind::Custom: return labels.size();
    }
    return 0;
}

}  // namespace larkspin::media
