/*
 * Gathers an artist's picture, fan count, biography and backdrop from Deezer, TheAudioDB and
 * Last.fm, with app.metadata_artist as the cache. enrich_artist reads the biography choice, tries
 * the cache if it has a Deezer id, and otherwise asks Deezer first, because that id is the cache
 * key and nothing is stored without it. Images are downloaded next, then one upsert stores
 * everything and returns the biography columns that the answer uses. Provider failures are logged
 * and carried on as an empty result or a false `reached`, while errors from settings or the cache
 * end the call.
 */
#include "app/metadata/artist_enrichment.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include "app/metadata/artist_clients.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/deezer/best_picture.hpp"
#include "core/deezer/placeholder_picture.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/lastfm_biography.hpp"
#include "core/text/biography.hpp"
#include "core/text/name_match.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::metadata {
namespace {

namespace fs = std::filesystem;
using integration::BioSource;

constexpr std::string_view kArtistEnrichmentLogTarget = "larkspin::metadata::artist_enrichment";
// 30 * 24 * 3600 * 1000 is above the signed 32-bit maximum of 2,147,483,647, so the sum with a
// time must stay in 64 bits.
constexpr std::int64_t kArtistCacheLifetimeMs = 2'592'000'000;  // 30 days
constexpr std::int64_t kArtistRetryLifetimeMs = 3'600'000;      // 1 hour, after the biography service failed

// cached_artist reads these columns by position, 0 to 10; a column added or moved here must be
// added or moved there and in CachedArtist too.
constexpr std::string_view kArtistCacheReadSql =
    "SELECT picture_url, picture_hash, fans_count, bio_short, bio_full, bio_source, bio_language, background_url,"
    " background_hash, background_fetched_at, expires_at FROM app.metadata_artist WHERE deezer_id = ? LIMIT 1";

// A failed TheAudioDB call (background_fetched_at NULL) never erases a cached
// backdrop; a biography is replaced only when its service answered (?16).
constexpr std::string_view kArtistCacheUpsertSql =
    "INSERT INTO app.metadata_artist (deezer_id, name, picture_url, picture_hash, fans_count, bio_short, bio_full,"
    " bio_source, bio_language, background_url, background_hash, background_urls, background_fetched_at,"
    " fetched_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"
    " ON CONFLICT(deezer_id) DO UPDATE SET name = excluded.name, picture_url = excluded.picture_url,"
    " picture_hash = excluded.picture_hash, fans_count = excluded.fans_count,"
    " bio_short = CASE WHEN ?16 THEN excluded.bio_short ELSE bio_short END,"
    " bio_full = CASE WHEN ?16 THEN excluded.bio_full ELSE bio_full END,"
    " bio_source = CASE WHEN ?16 THEN excluded.bio_source ELSE bio_source END,"
    " bio_language = CASE WHEN ?16 THEN excluded.bio_language ELSE bio_language END,"
    " background_url = CASE WHEN excluded.background_fetched_at IS NULL THEN background_url"
    " ELSE excluded.background_url END,"
    " background_hash = CASE WHEN excluded.background_fetched_at IS NULL THEN background_hash"
    " ELSE excluded.background_hash END,"
    " background_urls = CASE WHEN excluded.background_fetched_at IS NULL THEN background_urls"
    " ELSE excluded.background_urls END,"
    " background_fetched_at = excluded.background_fetched_at, fetched_at = excluded.fetched_at,"
    " expires_at = excluded.expires_at"
    " RETURNING bio_short, bio_full, bio_source, bio_language";

// One cache row, fresh or expired, with its members in the column order of kArtistCacheReadSql.
struct CachedArtist {
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_hash;
    std::optional<std::int64_t> fans_count;
    std::optional<std::string> bio_short;
    std::optional<std::string> bio_full;
    std::optional<std::string> bio_source;
    std::optional<std::string> bio_language;
    std::optional<std::string> background_url;
    std::optional<std::string> background_hash;
    // Null when the last TheAudioDB call failed, which is_cache_hit takes as a reason to ask
    // again.
    std::optional<std::int64_t> background_fetched_at;
    std::int64_t expires_at = 0;
};

// The biography choice in effect for this call.
struct BioChoice {
    BioSource source = BioSource::Lastfm;
    // Compared and stored only with TheAudioDb as the source; a Last.fm biography is stored with a
    // null language.
    std::string language;
};

// Both members null means no biography. biography_of sets both or neither, while the Last.fm texts
// are cleaned one by one, so either can be missing alone.
struct Biography {
    std::optional<std::string> short_text;
    std::optional<std::string> full_text;
};

// What TheAudioDB said of the artist: reached is false after a failure.
struct TheAudioDbFindings {
    bool reached = false;
    // The first address becomes the backdrop; the whole list is stored as JSON.
    std::vector<std::string> fanart;
    Biography biography;
};

// reached is also true when Last.fm does not know the artist or no key is set; only a failed
// request leaves it false.
struct LastfmFindings {
    bool reached = false;
    Biography biography;
};

// The biography columns as they stand after the upsert, so they may hold the text of an earlier
// call.
struct StoredBiography {
    std::optional<std::string> bio_short;
    std::optional<std::string> bio_full;
    std::optional<std::string> bio_source;
    std::optional<std::string> bio_language;
};

// Keeps an unknown fan count or a missing fetch time null, where a plain integer read of NULL
// would give 0.
std::optional<std::int64_t> artist_optional_int(const db::SqliteStatement& stmt, int column) {
    if (stmt.column_is_null(column)) return std::nullopt;
    return stmt.column_int64(column);
}

// Returns the row even when it has expired; is_cache_hit decides whether it may be used.
tl::expected<std::optional<CachedArtist>, DatabaseError> cached_artist(db::Pool& pool, std::int64_t deezer_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<CachedArtist>, DatabaseError> {
            auto stmt = conn.bound(kArtistCacheReadSql, deezer_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<CachedArtist>{};
            const auto& s = **stmt;
            return CachedArtist{s.column_text(0), s.column_text(1),  artist_optional_int(s, 2), s.column_text(3),
                                s.column_text(4), s.column_text(5),  s.column_text(6),   s.column_text(7),
                                s.column_text(8), artist_optional_int(s, 9), s.column_int64(10)};
        });
}

// Whether a stored biography came from the source (and, for TheAudioDB, the
// language) now chosen. A row without a recorded source counts as Last.fm's.
bool biography_matches(const BioChoice& choice, const std::optional<std::string>& source,
                       const std::optional<std::string>& language) {
    // A null source compares unequal here. Example: a row stored as "theaudiodb" in "en" does not
    // match a choice of TheAudioDb in "de", so changing the language leads to a new request.
    if (source == "theaudiodb") return choice.source == BioSource::TheAudioDb && language == choice.language;
    return choice.source == BioSource::Lastfm;
}

// All three must hold. A failed TheAudioDB call leaves background_fetched_at null, so the next
// call asks again even if expires_at is 30 days ahead. At now == expires_at the row has already
// expired.
bool is_cache_hit(const CachedArtist& row, const BioChoice& choice, std::int64_t now) {
    return row.background_fetched_at && biography_matches(choice, row.bio_source, row.bio_language) &&
           now < row.expires_at;
}

// The cache stores just the hash, and the paths are looked up from it for each answer, so a row
// does not depend on where the folder lies. Used both for cached rows and right after a download.
void put_artist_picture_paths(ArtistEnrichment& out, const fs::path& folder, const std::string& hash) {
    out.picture_path = artwork::existing_jpg_path(folder, hash);
    auto [small, large] = thumbnails::existing_thumbnail_paths(folder, hash);
    out.picture_path_1x = std::move(small);
    out.picture_path_2x = std::move(large);
}

// Takes the row by value so that its texts can be moved into the answer.
ArtistEnrichment from_cache(std::int64_t deezer_id, CachedArtist row, const fs::path& folder) {
    ArtistEnrichment out;
    out.deezer_id = deezer_id;
    out.fans_count = row.fans_count;
    out.bio_short = std::move(row.bio_short);
    out.bio_full = std::move(row.bio_full);
    out.background_url = std::move(row.background_url);
    // Only the placeholder address hides the stored picture; a row without an
    // address still shows the file its hash names.
    if (!row.picture_url || !deezer::is_placeholder_picture(*row.picture_url)) {
        out.picture_url = std::move(row.picture_url);
        if (row.picture_hash) put_artist_picture_paths(out, folder, *row.picture_hash);
    }
    // Depends on the hash alone; a backdrop that was never downloaded is answered with its address
    // and no path.
    if (row.background_hash) out.background_path = artwork::existing_jpg_path(folder, *row.background_hash);
    return out;
}

// Whether the row's biography is recorded as coming from the current choice
// exactly (a row without a recorded source does not count here).
bool stored_source_is(const BioChoice& choice, const StoredBiography& stored) {
    if (stored.bio_source != integration::bio_source_text(choice.source)) return false;
    // Only TheAudioDB biographies are written with a language, so it has to match for that source
    // and has to be null for Last.fm.
    if (choice.source == BioSource::TheAudioDb) return stored.bio_language == choice.language;
    return !stored.bio_language;
}

// The answer when offline without a usable cache row, or when Deezer gave no artist: the caller
// gets back the id it passed in, if any.
ArtistEnrichment artist_only_deezer_id(std::optional<std::int64_t> deezer_id) {
    ArtistEnrichment out;
    out.deezer_id = deezer_id;
    return out;
}

// The artist by its Deezer id, else picked by name out of a Deezer search. None
// after a logged failure or when no hit carries the name.
std::optional<deezer::DeezerArtistHit> deezer_artist(const AppState& state, std::optional<std::int64_t> deezer_id,
                                                     std::string_view local_name) {
    const DeezerClient client(deezer_config_for(state));
    // A failure by id does not fall back to the name search, so an artist already linked cannot
    // turn into another one with the same name.
    if (deezer_id) {
        auto found = client.get_artist(*deezer_id);
        if (found) return std::move(*found);
        log::warn(kArtistEnrichmentLogTarget, "Deezer get_artist failed", {{"err", deezer::diagnostic(found.error())}});
        return std::nullopt;
    }
    auto hits = client.search_artist(local_name);
    if (!hits) {
        log::warn(kArtistEnrichmentLogTarget, "Deezer search_artist failed",
                  {{"err", deezer::diagnostic(hits.error())}});
        return std::nullopt;
    }
    // The search ranks by its own rules, so a hit is taken only if its name matches after
    // normalization, and not simply because it comes first.
    const auto* picked = name_match::pick_by_name(
        std::span<const deezer::DeezerArtistHit>(hits->data), name_match::normalize_name(local_name),
        [](const deezer::DeezerArtistHit& hit) { return std::optional<std::string_view>(hit.name); });
    if (!picked) return std::nullopt;
    // Copied out, because `picked` points into `hits`, which ends with this function.
    return *picked;
}

// Text that is empty after newline normalization counts as no biography. The short form is cut
// from the normalized text, and before that text is moved away.
Biography biography_of(std::optional<std::string> text) {
    if (!text) return {};
    std::string full = text::normalize_newlines(std::move(*text));
    if (full.empty()) return {};
    std::string short_text = text::short_biography(full);
    return Biography{std::move(short_text), std::move(full)};
}

// The picture of an artist comes from Deezer; this supplies the fanart and a biography in the
// chosen language, which enrich_artist ignores when Last.fm is the source.
TheAudioDbFindings ask_theaudiodb(const AppState& state, std::string_view local_name, const BioChoice& choice) {
    const TheAudioDbClient client(theaudiodb_config_for(state));
    auto artists = client.artist_info(local_name);
    if (!artists) {
        log::warn(kArtistEnrichmentLogTarget, "TheAudioDB artist_info failed", {{"err", artists.error().display()}});
        return {};
    }
    TheAudioDbFindings findings;
    // Set before looking for a match: an artist the service does not know is an answer too, and it
    // is cached like one instead of being asked for again on the next call.
    findings.reached = true;
    if (!*artists) return findings;
    const auto* picked = name_match::pick_by_name(
        std::span<const theaudiodb::ArtistPayload>(**artists), name_match::normalize_name(local_name),
        [](const theaudiodb::ArtistPayload& artist) -> std::optional<std::string_view> {
            // An entry without a name cannot be matched and is passed over.
            if (!artist.str_artist) return std::nullopt;
            return std::string_view(*artist.str_artist);
        });
    if (!picked) return findings;
    findings.fanart = picked->fanart_urls();
    findings.biography = biography_of(picked->biography(choice.language));
    return findings;
}

// Gives none when cleaning leaves nothing, so an empty string is not stored as a biography.
std::optional<std::string> cleaned_lastfm_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string cleaned = lastfm::clean_wiki_text(*text);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

// Unlike the other provider calls this one can fail the enrichment, but only when the key cannot
// be read from the settings; a failed request is logged and returned as not reached.
tl::expected<LastfmFindings, AppError> ask_lastfm(const AppState& state, std::string_view local_name) {
    auto key = integration::read_lastfm_api_key(state.app_pool());
    if (!key) return tl::unexpected(std::move(key.error()));
    // Without the user's key there is no biography to show; that is an answer.
    if (!*key) return LastfmFindings{true, {}};
    const LastfmClient client(lastfm_config_for(state));
    auto artist = client.artist_get_info(local_name, **key);
    if (!artist) {
        log::warn(kArtistEnrichmentLogTarget, "Last.fm artist_get_info failed", {{"err", artist.error().display()}});
        return LastfmFindings{};
    }
    LastfmFindings findings{true, {}};
    // An unknown artist or one without a biography still counts as reached, so the upsert replaces
    // an older stored biography with nulls.
    if (*artist && (*artist)->bio) {
        // The short text is Last.fm's own summary, not a cut of the full text.
        findings.biography.short_text = cleaned_lastfm_text((*artist)->bio->summary);
        findings.biography.full_text = cleaned_lastfm_text((*artist)->bio->content);
    }
    return findings;
}

// Holds references to locals of enrich_artist, which builds it as the argument of
// write_artist_cache; it must not be kept beyond that call.
struct CacheWrite {
    const deezer::DeezerArtistHit& artist;
    const std::optional<std::string>& picture_url;
    const std::optional<std::string>& picture_hash;
    const Biography& biography;
    const BioChoice& choice;
    // Decides both whether the upsert replaces the stored biography and how long the row lives.
    bool bio_reached = false;
    const std::optional<std::string>& background_url;
    const std::optional<std::string>& background_hash;
    const std::optional<std::string>& background_urls_json;
    bool theaudiodb_reached = false;
    std::int64_t now = 0;
};

// Writes one row and returns the biography it now holds, which after a failed biography call is
// the earlier one, if there was any.
tl::expected<StoredBiography, DatabaseError> write_artist_cache(db::Pool& pool, const CacheWrite& w) {
    std::optional<std::string> bio_source;
    std::optional<std::string> bio_language;
    // Without an answer source and language stay null. An existing row then keeps its own values,
    // and a new row gets nulls, which biography_matches counts as Last.fm's.
    if (w.bio_reached) {
        bio_source = std::string(integration::bio_source_text(w.choice.source));
        if (w.choice.source == BioSource::TheAudioDb) bio_language = w.choice.language;
    }
    // A null time does two jobs: it makes the upsert keep the old backdrop columns, and it stops
    // the row from being a cache hit.
    const std::optional<std::int64_t> background_fetched_at =
        w.theaudiodb_reached ? std::optional<std::int64_t>(w.now) : std::nullopt;
    // Example with now = 1,000,000: the row expires at 2,593,000,000 after an answer from the
    // biography service and at 4,600,000 after a failure.
    const std::int64_t expires_at = w.now + (w.bio_reached ? kArtistCacheLifetimeMs : kArtistRetryLifetimeMs);
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<StoredBiography, DatabaseError> {
        // Sixteen values in the order of ?1 to ?16. The last is the flag its CASE expressions
        // test, passed as 1 or 0.
        auto stmt = conn.bound(kArtistCacheUpsertSql, w.artist.id, w.artist.name, w.picture_url, w.picture_hash,
                               w.artist.nb_fan, w.biography.short_text, w.biography.full_text, bio_source,
                               bio_language, w.background_url, w.background_hash, w.background_urls_json,
                               background_fetched_at, w.now, expires_at,
                               static_cast<std::int64_t>(w.bio_reached ? 1 : 0));
        if (!stmt) return tl::unexpected(stmt.error());
        // With RETURNING, the first step both makes the change and delivers the row, so a missing
        // row is treated as an error.
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return tl::unexpected(DatabaseError{"the artist cache upsert returned no row", 0, DatabaseError::Kind::Decode});
        const auto& s = **stmt;
        return StoredBiography{s.column_text(0), s.column_text(1), s.column_text(2), s.column_text(3)};
    });
}

}  // namespace

tl::expected<ArtistEnrichment, AppError> enrich_artist(const AppState& state, db::Pool& profile_pool,
                                                       std::optional<std::int64_t> deezer_id,
                                                       std::string_view local_name) {
    // Taken once, for the freshness test and the stored times alike, so a row's lifetime counts
    // from the start of the call and not from the end of its downloads.
    const std::int64_t now = clock::now_ms();
    // The choice is read before the cache because a row is a hit only for the source and language
    // now selected.
    auto source = integration::read_bio_source(state.app_pool());
    if (!source) return tl::unexpected(std::move(source.error()));
    auto language = integration::read_bio_language(state.app_pool());
    if (!language) return tl::unexpected(std::move(language.error()));
    const BioChoice choice{*source, std::move(*language)};
    const fs::path& folder = state.paths().metadata_artwork_dir();

    // Rows are found by Deezer id only, so a call without one goes past the cache to the name
    // search.
    if (deezer_id) {
        auto cached = cached_artist(profile_pool, *deezer_id);
        if (!cached) return tl::unexpected(AppError(std::move(cached.error())));
        if (*cached && is_cache_hit(**cached, choice, now)) return from_cache(*deezer_id, std::move(**cached), folder);
    }
    // Checked after the cache, so a fresh row is still answered offline; an expired one is not.
    if (offline::is_offline()) return artist_only_deezer_id(deezer_id);

    const auto artist = deezer_artist(state, deezer_id, local_name);
    // Nothing is cached here, since the row takes its key and name from Deezer's answer, and the
    // next call asks again.
    if (!artist) return artist_only_deezer_id(deezer_id);

    // TheAudioDB is asked whatever the biography source: it has the backdrops.
    TheAudioDbFindings theaudiodb = ask_theaudiodb(state, local_name, choice);
    Biography biography;
    bool bio_reached = false;
    if (choice.source == BioSource::TheAudioDb) {
        biography = theaudiodb.biography;
        bio_reached = theaudiodb.reached;
    } else {
        // Last.fm is asked only when it is the chosen source. An error from here returns before
        // the cache is touched.
        auto lastfm = ask_lastfm(state, local_name);
        if (!lastfm) return tl::unexpected(std::move(lastfm.error()));
        biography = std::move(lastfm->biography);
        bio_reached = lastfm->reached;
    }

    ArtistEnrichment out;
    // The id comes from Deezer's answer, so after a name search the caller learns it here and can
    // remember it.
    out.deezer_id = artist->id;
    out.fans_count = artist->nb_fan;
    out.picture_url = deezer::best_picture_url(*artist);
    std::optional<std::string> picture_hash;
    if (out.picture_url) {
        picture_hash = artwork::metadata::fetch_artwork(*out.picture_url, folder);
        // Without a hash the answer keeps the picture address but has no paths.
        if (picture_hash) put_artist_picture_paths(out, folder, *picture_hash);
    }
    if (!theaudiodb.fanart.empty()) out.background_url = theaudiodb.fanart.front();
    std::optional<std::string> background_urls_json;
    // Left null after a failure, so that "no answer" stays distinct from an answered, empty list.
    if (theaudiodb.reached) background_urls_json = wire::to_json(theaudiodb.fanart);
    std::optional<std::string> background_hash;
    if (out.background_url) {
        background_hash = artwork::metadata::download_artwork(*out.background_url, folder, false);
        if (background_hash) out.background_path = artwork::existing_jpg_path(folder, *background_hash);
    }

    // Written after the downloads because the row carries their hashes. A failed write fails the
    // whole call, although the online data is already there.
    auto stored = write_artist_cache(profile_pool, CacheWrite{*artist, out.picture_url, picture_hash, biography,
                                                              choice, bio_reached, out.background_url,
                                                              background_hash, background_urls_json,
                                                              theaudiodb.reached, now});
    if (!stored) return tl::unexpected(AppError(std::move(stored.error())));
    // After a failed biography call an earlier biography of the same source is
    // still worth showing; one of the other source is not.
    if (bio_reached || stored_source_is(choice, *stored)) {
        // Taken from the stored row and not from `biography`, so one path serves both cases: the
        // new text after an answer, the kept text after a failure.
        out.bio_short = std::move(stored->bio_short);
        out.bio_full = std::move(stored->bio_full);
    }
    return out;
}

}  // namespace larkspin::metadata
