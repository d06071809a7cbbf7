#pragma once
// The Musixmatch query over its desktop web API: a fresh user token for every
// search, the track search, then word-timed lyrics (turned into enhanced LRC)
// or line-timed LRC, optionally with a translation under every line. The token
// travels in the query and so never reaches a message or a log record.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "core/lyrics_search/candidates.hpp"
#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/request.hpp"
#include "core/wire/value.hpp"

namespace larkspin::lyrics_search::musixmatch {

// Unix milliseconds now, in decimal; "0" before 1970.
std::string timestamp_param();

// GET `url` with `query` and read the answer as JSON. A request that cannot be
// sent, or a status of 400 to 599, is ProviderUnreachable: `label`, " request
// failed at " or " returned non-2xx at ", and the address without its query.
tl::expected<wire::Value, SyncedLyricsError> get(const Client& client, std::string_view label, std::string_view url,
                                                 std::span<const metadata::QueryPair> query);

// similarity of "track_name artist_name" with the term; none for an element
// without those members or without an integer "track_id".
std::optional<ScoredId> score_candidate(const wire::Value& element, std::string_view term);
// The track id of the best candidate (ties go to the later one) scoring 65 or more.
std::optional<std::int64_t> best_track_id(const wire::Value::Array& track_list, std::string_view term);

// Whether a richsync body's line starts are usable: every "ts" a finite number
// not below zero, at least 4 lines, and at least 0.8 distinct starts per line.
bool richsync_starts(const wire::Value::Array& lines);
// "[mm:ss.xx]" then "<mm:ss.xx>word" for each word, without a line feed.
std::string richsync_line(const wire::Value& line);
// The "mm:ss.xx" stamp of a time in seconds (minutes may have more digits).
std::string stamp(double seconds);

// The bracketed time tags at a line's start ("[00:01.00][00:30.00]") and the
// trimmed lyric after them.
struct LeadingTags {
    std::string tags;
    std::string_view lyric;
};
LeadingTags leading_tags(std::string_view content);

// Lyric line -> translation, from a "translations_list".
using TranslationTable = std::unordered_map<std::string, std::string>;
TranslationTable translation_table(const wire::Value& translations_list);
// The LRC text with "tags(translation)" under every tagged line whose lyric has
// a translation.
std::string attach_translations(std::string_view lrc, const TranslationTable& table);

QueryResult search(const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search::musixmatch
