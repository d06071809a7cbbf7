#pragma once
// What one search asks for and what one provider's query yields.
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/lyrics_search/error.hpp"
#include "core/lyrics_search/provider.hpp"

namespace larkspin::lyrics_search {

struct SearchRequest {
    // The free-text query every provider sends and compares its candidates with.
    std::string term;
    // Asked in this order; an entry given twice is asked twice.
    std::vector<Provider> providers;
    // A language code: only the Musixmatch entries are asked (it alone translates).
    std::optional<std::string> translation_language;
    // Sent unchanged as "Cookie" on the Genius search request.
    std::optional<std::string> genius_cookie;
    // Sent unchanged as "Cookie" on both NetEase requests.
    std::optional<std::string> netease_cookie;
    // Musixmatch first tries its word-timed lyrics.
    bool enhanced = false;
    SyncMode sync_mode = SyncMode::PreferSynced;
};

// The texts of a query that matched; both may be absent (LRCLIB's track with
// blank lyrics), which counts as no lyrics though the provider answered.
struct HitTexts {
    std::optional<std::string> synced;
    std::optional<std::string> plain;
    bool operator==(const HitTexts&) const = default;
};
// None: no match.
using ProviderHit = std::optional<HitTexts>;
using QueryResult = tl::expected<ProviderHit, SyncedLyricsError>;

}  // namespace larkspin::lyrics_search
