#pragma once
// An on/off profile setting as auto-play reads it: on only for the exact texts
// "1" and "true"; anything else, a missing row and a failed read are off.
// Blocking.
#include <string_view>

#include "core/db/pool.hpp"

namespace larkspin::autoplay {

inline constexpr std::string_view kAutoplayKey = "playback.autoplay";
inline constexpr std::string_view kAutomixKey = "audio.automix";

bool read_flag(db::Pool& pool, std::string_view key);

}  // namespace larkspin::autoplay
