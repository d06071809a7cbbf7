#pragma once
// The front-left/front-right layout most stream tests decode into.
#include "core/media/channels.hpp"

namespace larkspin::test {

inline const channels::Layout kStereo{channels::ChannelPos::FrontLeft, channels::ChannelPos::FrontRight};

}  // namespace larkspin::test
