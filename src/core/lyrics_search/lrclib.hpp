#pragma once
// The LRCLIB query: search by the term, pick the best hit (synced lyrics and
// confirmation by other synced hits break ties), fetch its lyrics.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/lrclib_records.hpp"
#include "core/lyrics_search/request.hpp"

namespace larkspin::lyrics_search::lrclib {

// Whether the text has anything but white space.
bool non_blank(const std::optional<std::string>& text);

// The id as the lookup path needs it: a text as it is, a number in decimal;
// none for any other value.
std::optional<std::string> id_text(const wire::Value& id);

// The chosen hit, or none when no usable hit scores 65 or more.
std::optional<SearchTrack> best_track(std::span<const SearchTrack> tracks, std::string_view term);

QueryResult search(const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search::lrclib
