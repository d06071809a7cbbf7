#pragma once
// The NetEase query: search songs by the term, pick the best by name and first
// artist, fetch its lyric; the netease cookie goes with both requests.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/lyrics_search/candidates.hpp"
#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/request.hpp"
#include "core/wire/value.hpp"

namespace larkspin::lyrics_search::netease {

// None when the song's "id" is not a whole number that fits 64 bits.
std::optional<ScoredId> score_song(const wire::Value& song, std::string_view term);

// The id of the best usable song (ties go to the later one) scoring 65 or more.
std::optional<std::int64_t> best_song(const wire::Value::Array& songs, std::string_view term);

QueryResult search(const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search::netease
