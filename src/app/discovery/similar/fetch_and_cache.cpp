/*
 * Fetches a similar-artist list from Last.fm, falls back to Deezer when that gives nothing, and
 * stores the outcome in the shared cache. Both services' answers are turned into the same
 * RawSimilar entries, each marked with its source, so readers of the cache need not know which one
 * replied. Service failures become an empty or absent list inside the helpers; a failed database
 * write is the error that reaches the caller. The requests come first and the single write last,
 * so a failed fetch leaves an older row in place.
 */
#include "app/discovery/similar/fetch_and_cache.hpp"

#include <charconv>

#include "app/metadata/artist_clients.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/deezer/best_picture.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/lastfm_pictures.hpp"
#include "core/text/name_match.hpp"

namespace larkspin::similar {
namespace {

constexpr std::uint32_t kLastfmSimilarLimit = 12;
constexpr std::string_view kSimilarSourceArtist = "SELECT name, deezer_id FROM artist WHERE id = ?";
// One row is kept per canonical name: a later fetch replaces the payload, the source and both
// times together, so the expiry matches the list it stands beside.
constexpr std::string_view kUpsertSimilarList =
    "INSERT INTO app.lastfm_similar\n"
    "(name_canonical, payload, source, fetched_at, expires_at)\n"
    "VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(name_canonical) DO UPDATE SET\n"
    "payload = excluded.payload, source = excluded.source,\n"
    "fetched_at = excluded.fetched_at, expires_at = excluded.expires_at";

// Last.fm writes the similarity as decimal text; anything unreadable scores 0.
float match_score_of(const std::optional<std::string>& match) {
    if (!match) return 0.0F;
    float value = 0.0F;
    const char* end = match->data() + match->size();
    const auto [stop, failed] = std::from_chars(match->data(), end, value);
    // The number must fill the whole text: "0.87" gives 0.87, while "0.87x" and an empty string
    // give 0.
    if (failed != std::errc{} || stop != end) return 0.0F;
    return value;
}

std::vector<RawSimilar> lastfm_list(const SimilarServices& services, const SimilarFetch& fetch) {
    // Without a key no request is made, and the empty list sends fetch_and_cache on to Deezer.
    if (!fetch.api_key) return {};
    const metadata::LastfmClient client(services.lastfm);
    auto answer = client.artist_get_similar(fetch.name, *fetch.api_key, kLastfmSimilarLimit);
    if (!answer) {
        log::warn(kSimilarLogTarget, "Last.fm artist.getSimilar failed", {{"err", answer.error().display()}});
        return {};
    }
    std::vector<RawSimilar> list;
    // The answer has two levels: the outer one tells whether the request worked, the inner one
    // whether there is a list. Both failures end as an empty list, but this one is not logged.
    if (!*answer) return list;  // Last.fm does not know the artist
    list.reserve((*answer)->size());
    for (const auto& artist : **answer) {
        list.push_back(RawSimilar{artist.name, match_score_of(artist.match),
                                  metadata::lastfm::best_image_url(artist.image), std::string(kLastfmSource)});
    }
    return list;
}

// The source artist's Deezer id: the one given, else the search hit picked by name.
std::optional<std::int64_t> deezer_artist_id(const metadata::DeezerClient& client, const SimilarFetch& fetch) {
    // A known id saves the search request and avoids choosing the wrong artist among similar
    // names.
    if (fetch.deezer_id) return fetch.deezer_id;
    auto page = client.search_artist(fetch.name);
    if (!page) {
        log::warn(kSimilarLogTarget, "Deezer search_artist failed", {{"err", deezer::diagnostic(page.error())}});
        return std::nullopt;
    }
    const std::span<const deezer::DeezerArtistHit> hits(page->data);
    const auto* hit = name_match::pick_by_name(hits, name_match::normalize_name(fetch.name),
                                               [](const deezer::DeezerArtistHit& h) { return std::optional<std::string_view>(h.name); });
    if (!hit) return std::nullopt;
    return hit->id;
}

// The related list, or none when Deezer could not be asked.
std::optional<std::vector<RawSimilar>> deezer_list(const SimilarServices& services, const SimilarFetch& fetch) {
    const metadata::DeezerClient client(services.deezer);
    const auto id = deezer_artist_id(client, fetch);
    // A failed search and a search without a matching name look the same here. Either way
    // fetch_and_cache stores nothing, so the next call asks again.
    if (!id) return std::nullopt;
    auto related = client.get<deezer::DeezerSearchResponse<deezer::DeezerArtistHit>>(
        "/artist/" + std::to_string(*id) + "/related");
    if (!related) {
        log::warn(kSimilarLogTarget, "Deezer get_related_artists failed",
                  {{"err", deezer::diagnostic(related.error())}});
        return std::nullopt;
    }
    const auto& hits = related->data;
    const float n = static_cast<float>(std::max<std::size_t>(hits.size(), 1));
    std::vector<RawSimilar> list;
    list.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Deezer's answer is scored by position alone, falling evenly from 1 and staying above 0:
        // four artists get 1, 0.75, 0.5 and 0.25.
        const float score = 1.0F - static_cast<float>(i) / n;
        list.push_back(RawSimilar{hits[i].name, score, deezer::best_picture_url(hits[i]), std::string(kDeezerSource)});
    }
    return list;
}

}  // namespace

// The source artist's row, read by column name.
constexpr auto describe(wire::Tag<SimilarSource>) {
    return wire::record<SimilarSource>("SimilarSource", wire::field("deezer_id", &SimilarSource::deezer_id),
                                       wire::field("name", &SimilarSource::name));
}

tl::expected<std::optional<SimilarSource>, DatabaseError> read_similar_source(db::Pool& pool, std::int64_t artist_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<SimilarSource>, DatabaseError> {
            // The outer failure is a statement that could not be prepared or bound. A missing
            // artist is no failure and comes back as an empty optional.
            auto stmt = conn.bound(kSimilarSourceArtist, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            // By column name: a name or Deezer id of another type fails the read
            // instead of asking the services about an empty name or Deezer artist 0.
            auto rows = db::read_rows<SimilarSource>(**stmt);
            if (!rows) return tl::unexpected(rows.error());
            if (rows->empty()) return std::optional<SimilarSource>{};
            return std::optional<SimilarSource>(std::move(rows->front()));
        });
}

SimilarServices similar_services_for(const AppState& state) {
    return SimilarServices{metadata::lastfm_config_for(state), metadata::deezer_config_for(state)};
}

tl::expected<std::vector<RawSimilar>, AppError> fetch_and_cache(const SimilarServices& services, db::Pool& pool,
                                                                const SimilarFetch& fetch) {
    std::vector<RawSimilar> list = lastfm_list(services, fetch);
    std::string_view source = kLastfmSource;
    // An empty list covers a missing key, a failed request, an unknown artist and an artist with
    // no similar ones. Deezer is tried in all four cases.
    if (list.empty()) {
        auto related = deezer_list(services, fetch);
        // None means Deezer gave no related list at all. An empty related list passes this test
        // and is stored, so an artist without relations is not asked about again until the row
        // expires.
        if (!related) return std::vector<RawSimilar>{};  // neither service answered: nothing stored
        list = std::move(*related);
        source = kDeezerSource;
    }
    const std::string payload = list_to_json(list);
    // The connection is borrowed only now, after the requests, so a slow service does not hold one
    // from the pool.
    auto stored = pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kUpsertSimilarList, fetch.key, payload, source, fetch.now_ms,
                            fetch.now_ms + kSimilarCacheLifetimeMs);
    });
    // The fetched list is dropped when the write fails; the caller gets the error instead.
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    return list;
}

}  // namespace larkspin::similar
