#pragma once
// The online synced-lyrics search: the providers of a request asked one after
// another until one has synced lyrics (or, for plain text, any text), each
// failure recorded and the next one asked. Blocks the calling thread for the
// requests; holds no lock, and nothing of a search (token, candidates) outlives
// it.
#include <optional>
#include <string>
#include <vector>

#include "core/lyrics_search/client.hpp"
#include "core/lyrics_search/error.hpp"
#include "core/lyrics_search/request.hpp"
#include "core/lyrics_search/text_matching.hpp"

namespace larkspin::lyrics_search {

struct ProviderFailure {
    Provider provider;
    SyncedLyricsError error;  // an Http error names no URL
};

struct FoundLyrics {
    std::string text;
    TimingLevel timing = TimingLevel::Plain;
    Provider provider = Provider::Musixmatch;
};

struct SearchOutcome {
    // Every provider whose query completed, matched or not, in the order asked.
    std::vector<Provider> answered;
    std::vector<ProviderFailure> failures;
    std::optional<FoundLyrics> found;
};

// Never fails as a whole.
SearchOutcome search(const Client& client, const SearchRequest& request);

// Each text of `hit` replaces the kept one of its kind; an absent one leaves it.
void merge_hit(HitTexts& kept, const HitTexts& hit);
// The text `mode` chooses from the kept hit (plain text made from synced lyrics
// for PlainText), with its timing level; none when that text is absent.
std::optional<FoundLyrics> finish(const HitTexts& kept, Provider provider, SyncMode mode);

// One provider's query.
QueryResult query_provider(Provider provider, const Client& client, const SearchRequest& request);

}  // namespace larkspin::lyrics_search
