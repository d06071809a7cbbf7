#pragma once
// Whether a started playlist is a daily mix meant to be heard album by album.
#include <cstdint>
#include <string_view>

#include "core/db/pool.hpp"

namespace larkspin::queue {

// True only for a smart playlist whose stored rules are a "daily_mix" with
// "album_mode" true; any other rules, no such playlist, rules that do not read or
// a failed query give false. Blocking.
bool daily_mix_album_mode(db::Pool& pool, std::int64_t playlist_id);

// The "album_mode" of rules text of the kind "daily_mix"; false for anything else.
bool daily_mix_rules_album_mode(std::string_view rules_json);

}  // namespace larkspin::queue
