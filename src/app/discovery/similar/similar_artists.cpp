/*
 * Answers which artists are similar to a given one, with a picture and a library id where these
 * are known. A list set by the user for a library artist is answered directly; otherwise the list
 * comes from the cache or a fetch, and its entries are joined by canonical name with library
 * artists and known pictures. Pictures still unknown are searched on Deezer while online and
 * stored for later calls. Failures to read the profile, the list or the library matches end the
 * call with an error, while picture failures only leave pictures out.
 */
#include "app/discovery/similar/similar_artists.hpp"

#include <unordered_map>

#include "app/discovery/query_rows.hpp"
#include "app/discovery/similar/deezer_pictures.hpp"
#include "app/library/artists/artist_overrides.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/metadata/download.hpp"
#include "core/base/clock.hpp"
#include "core/canonical/names.hpp"
#include "core/db/placeholders.hpp"
#include "core/deezer/best_picture.hpp"
#include "core/deezer/placeholder_picture.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/lastfm_pictures.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::similar {
namespace {

constexpr std::string_view kCachedSimilarRow = "SELECT payload, expires_at FROM app.lastfm_similar\nWHERE name_canonical = ?";
// The left join keeps library artists that have no Deezer record; their picture columns are null.
// library_matches appends the placeholders and the closing bracket.
constexpr std::string_view kLibraryArtistsNamed =
    "SELECT a.id, a.canonical_name, ma.picture_url, ma.picture_hash\n"
    "FROM artist a\n"
    "LEFT JOIN app.metadata_artist ma ON ma.deezer_id = a.deezer_id\n"
    "WHERE a.canonical_name IN (";
// Used offline, where an expired picture is better than none because it cannot be renewed.
constexpr std::string_view kAllArtistPictures = "SELECT name, picture_url, picture_hash FROM app.metadata_artist";
constexpr std::string_view kFreshArtistPictures =
    "SELECT name, picture_url, picture_hash\nFROM app.metadata_artist\nWHERE expires_at > ?";
// Keyed by Deezer id, so an artist whose name has changed there updates its row instead of adding
// a second one.
constexpr std::string_view kUpsertArtistPicture =
    "INSERT INTO app.metadata_artist\n"
    "(deezer_id, name, picture_url, picture_hash, fetched_at, expires_at)\n"
    "VALUES (?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(deezer_id) DO UPDATE SET\n"
    "name = excluded.name, picture_url = excluded.picture_url, picture_hash = excluded.picture_hash,\n"
    "fetched_at = excluded.fetched_at, expires_at = excluded.expires_at";

// The wire names below must equal the column names of kCachedSimilarRow, since rows are read by
// name.
struct CachedListRow {
    std::string payload;
    std::int64_t expires_at = 0;
};
constexpr auto describe(wire::Tag<CachedListRow>) {
    return wire::record<CachedListRow>("CachedListRow", wire::field("payload", &CachedListRow::payload),
                                       wire::field("expires_at", &CachedListRow::expires_at));
}

struct LibraryArtistRow {
    std::int64_t id = 0;
    std::string canonical_name;
    // Both picture columns are optional because the left join may find no record.
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_hash;
};
constexpr auto describe(wire::Tag<LibraryArtistRow>) {
    using R = LibraryArtistRow;
    return wire::record<R>("LibraryArtistRow", wire::field("id", &R::id),
                           wire::field("canonical_name", &R::canonical_name),
                           wire::field("picture_url", &R::picture_url), wire::field("picture_hash", &R::picture_hash));
}

struct ArtistPictureRow {
    std::string name;
    std::optional<std::string> picture_url;
    std::optional<std::string> picture_hash;
};
constexpr auto describe(wire::Tag<ArtistPictureRow>) {
    using R = ArtistPictureRow;
    return wire::record<R>("ArtistPictureRow", wire::field("name", &R::name),
                           wire::field("picture_url", &R::picture_url), wire::field("picture_hash", &R::picture_hash));
}

struct LibraryMatch {
    std::int64_t id = 0;
    std::optional<std::string> picture_hash;
};
// An entry with both fields empty is a statement in itself: the artist is known to have no usable
// picture. An artist missing from the map is still unknown and may be searched.
struct KnownPicture {
    std::optional<std::string> url;
    std::optional<std::string> hash;
};

// A missing address is not a placeholder; callers get false and pass the null on.
bool is_placeholder(const std::optional<std::string>& url) {
    return url && deezer::is_placeholder_picture(*url);
}

// query_rows expects a binder even for a statement without parameters.
auto bind_nothing = [](db::SqliteStatement&) -> tl::expected<void, DatabaseError> { return {}; };

std::vector<SimilarArtist> custom_answer(const std::vector<library::artist_overrides::CustomSimilarRow>& rows, const std::filesystem::path& own,
                                         const std::filesystem::path& metadata_artwork) {
    // The divisor is the number of entries answered, not the number stored, so scores fall evenly
    // over what is shown: three rows give 1, 0.67 and 0.33. The lower bound of 1 keeps it from
    // being zero.
    const float d = static_cast<float>(std::min(std::max<std::size_t>(rows.size(), 1), kSimilarAnswerMost));
    std::vector<SimilarArtist> out;
    for (std::size_t i = 0; i < rows.size() && i < kSimilarAnswerMost; ++i) {
        const auto& row = rows[i];
        const bool placeholder = is_placeholder(row.picture_url);
        // A placeholder address means the stored image is a placeholder too, so its hash is
        // dropped along with the address. The artist's own image, given by row.hash and
        // row.format, is still used.
        const std::optional<std::string> metadata_hash = placeholder ? std::nullopt : row.picture_hash;
        out.push_back(SimilarArtist{row.name, 1.0F - static_cast<float>(i) / d,
                                    placeholder ? std::nullopt : row.picture_url,
                                    artwork::existing_path_or_jpg(own, row.hash, row.format, metadata_artwork, metadata_hash),
                                    row.id, std::string(kCustomSource)});
    }
    return out;
}

// The list to answer from: the cache (any age offline, fresh online), else a fetch.
tl::expected<std::vector<RawSimilar>, AppError> choose_list(const AppState& state, db::Pool& pool,
                                                            const SimilarServices& services, const SimilarSource& source,
                                                            const std::string& key, std::int64_t now, bool offline) {
    auto api_key = integration::read_lastfm_api_key(state.app_pool());
    if (!api_key) return tl::unexpected(std::move(api_key.error()));
    auto cached = discovery::query_rows<CachedListRow>(pool, kCachedSimilarRow, [&](db::SqliteStatement& stmt) {
        return stmt.bind(1, key);
    });
    if (!cached) return tl::unexpected(AppError(std::move(cached.error())));
    // Offline a stale row is accepted. Online a row must expire later than now, otherwise the list
    // is fetched again.
    if (!cached->empty() && (offline || cached->front().expires_at > now)) {
        auto list = RawSimilar::list_from_json(cached->front().payload);
        // A payload that cannot be read counts as an empty list, which similar_artists turns into
        // an empty answer without a request.
        return list ? std::move(*list) : std::vector<RawSimilar>{};
    }
    // Being offline with nothing cached is an ordinary empty answer, not an error.
    if (offline) return std::vector<RawSimilar>{};
    return fetch_and_cache(services, pool, SimilarFetch{source.deezer_id, source.name, key, std::move(*api_key), now});
}

tl::expected<std::unordered_map<std::string, LibraryMatch>, AppError> library_matches(
    db::Pool& pool, const std::vector<std::string>& keys) {
    std::string sql(kLibraryArtistsNamed);
    // One question mark per key keeps the statement in step with bind_list, which binds the keys
    // from parameter 1 on. The caller has already returned if the list is empty.
    sql += db::question_marks(keys.size());
    sql += ")";
    auto rows = discovery::query_rows<LibraryArtistRow>(pool, sql, [&](db::SqliteStatement& stmt) {
        return discovery::bind_list<std::string>(stmt, 1, keys);
    });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    std::unordered_map<std::string, LibraryMatch> map;
    for (auto& row : *rows) {
        // If several library artists share a canonical name, the row read last wins. A placeholder
        // picture costs the match its hash but not its id, so the entry still links to the
        // library.
        map[row.canonical_name] =
            LibraryMatch{row.id, is_placeholder(row.picture_url) ? std::nullopt : std::move(row.picture_hash)};
    }
    return map;
}

std::unordered_map<std::string, KnownPicture> cached_pictures(db::Pool& pool, const std::vector<std::string>& keys,
                                                              std::int64_t now, bool offline) {
    std::unordered_map<std::string, KnownPicture> pictures;
    // The table keeps names as Deezer writes them, so the rows cannot be selected by canonical
    // key. They are all read, or all the fresh ones, and filtered below.
    auto rows = offline ? discovery::query_rows<ArtistPictureRow>(pool, kAllArtistPictures, bind_nothing)
                        : discovery::query_rows<ArtistPictureRow>(pool, kFreshArtistPictures,
                                                                  [&](db::SqliteStatement& stmt) { return stmt.bind(1, now); });
    // A failed read is only logged. The empty map makes every artist look unknown, so an online
    // call searches for them again.
    if (!rows) {
        log::warn(kSimilarLogTarget, "similar-artist picture cache lookup failed — falling through to Deezer",
                  {{"err", rows.error().message}});
        return pictures;
    }
    for (auto& row : *rows) {
        std::string key = canonical::canonicalize(row.name);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
        // The placeholder is recorded as an empty entry rather than skipped. That keeps
        // search_missing_pictures from asking again and answer_entry from falling back to the
        // picture in the list.
        pictures[std::move(key)] = is_placeholder(row.picture_url) ? KnownPicture{}
                                                                   : KnownPicture{std::move(row.picture_url), std::move(row.picture_hash)};
    }
    return pictures;
}

void search_missing_pictures(db::Pool& pool, const SimilarServices& services,
                             const std::filesystem::path& metadata_artwork, const std::vector<RawSimilar>& list,
                             std::unordered_map<std::string, KnownPicture>& pictures, std::int64_t now) {
    std::vector<std::string> names;
    // Only entries that will be answered are searched; a longer cached list costs no extra
    // requests.
    for (std::size_t i = 0; i < list.size() && i < kSimilarAnswerMost; ++i) {
        const std::string key = canonical::canonicalize(list[i].name);
        if (!key.empty() && !pictures.contains(key)) names.push_back(list[i].name);
    }
    if (names.empty()) return;
    const metadata::DeezerClient client(services.deezer);
    const std::int64_t expires = now + kSimilarCacheLifetimeMs;
    // The callback runs on this thread, one result at a time, so it can change pictures without a
    // lock. The image downloads happen here too, one after another, while the searches go on in
    // the workers.
    lookup_deezer_pictures(client, names, [&](PictureSearch result) {
        // Nothing is recorded without a hit, so the artist is searched again on the next online
        // call and this answer may still use the picture from the list.
        if (!result.hit) return;
        const auto& hit = *result.hit;
        const std::optional<std::string> url = deezer::best_picture_url(hit);
        const std::optional<std::string> hash =
            url ? artwork::metadata::fetch_artwork(*url, metadata_artwork) : std::nullopt;
        auto stored = pool.with_connection([&](db::SqliteConnection& conn) {
            // A hit without a picture is stored as well, with null columns, which spares later
            // calls the search until the row expires.
            return conn.execute(kUpsertArtistPicture, hit.id, hit.name, url, hash, now, expires);
        });
        if (!stored) {
            log::warn(kSimilarLogTarget, "metadata_artist upsert failed during similar-artist enrichment",
                      {{"err", stored.error().message}, {"artist", hit.name}});
        }
        // Set even when the write failed: the picture serves this answer though it was not saved.
        // The key is that of the searched name, the one answer_entry looks up.
        pictures[result.key] = KnownPicture{url, hash};
    });
}

SimilarArtist answer_entry(const RawSimilar& entry, const std::unordered_map<std::string, LibraryMatch>& library,
                           const std::unordered_map<std::string, KnownPicture>& pictures,
                           const std::filesystem::path& metadata_artwork) {
    const std::string key = canonical::canonicalize(entry.name);
    const auto local = library.find(key);
    const auto pic = pictures.find(key);
    SimilarArtist out{entry.name, entry.match_score, std::nullopt, std::nullopt, std::nullopt, entry.source};
    if (local != library.end()) out.library_artist_id = local->second.id;
    // The library's picture goes first, then the one found by name. The choice depends on which
    // hash is known, not on whether its file exists.
    if (local != library.end() && local->second.picture_hash) {
        out.picture_path = artwork::existing_jpg_path(metadata_artwork, *local->second.picture_hash);
    } else if (pic != pictures.end() && pic->second.hash) {
        out.picture_path = artwork::existing_jpg_path(metadata_artwork, *pic->second.hash);
    }
    // An entry in pictures decides the address even when it holds none. The address from the list
    // is used only for artists missing from the map, and only if neither service's placeholder
    // test recognises it.
    if (pic != pictures.end()) {
        out.picture_url = pic->second.url;
    } else if (entry.picture_url && !metadata::lastfm::is_placeholder_image(*entry.picture_url) &&
               !deezer::is_placeholder_picture(*entry.picture_url)) {
        out.picture_url = entry.picture_url;
    }
    return out;
}

}  // namespace

tl::expected<std::vector<SimilarArtist>, AppError> similar_artists(const AppState& state, db::Pool& pool,
                                                                   const SimilarServices& services,
                                                                   const std::filesystem::path& metadata_artwork,
                                                                   const SimilarSource& source) {
    // The canonical name is both the cache key and the means of matching; a name that reduces to
    // nothing has neither, so the answer is empty.
    const std::string key = canonical::canonicalize(source.name);
    if (key.empty()) return std::vector<SimilarArtist>{};
    const std::int64_t now = clock::now_ms();
    // Read once, so that the accepted age of the list, the accepted age of the pictures and the
    // decision to search all follow the same state.
    const bool offline = offline::is_offline();
    auto list = choose_list(state, pool, services, source, key, now, offline);
    if (!list) return tl::unexpected(std::move(list.error()));
    if (list->empty()) return std::vector<SimilarArtist>{};

    std::vector<std::string> keys;
    keys.reserve(list->size());
    // Keys are made for the whole list, though only the first kSimilarAnswerMost entries are
    // answered.
    for (const auto& entry : *list) keys.push_back(canonical::canonicalize(entry.name));
    auto library = library_matches(pool, keys);
    if (!library) return tl::unexpected(std::move(library.error()));
    auto pictures = cached_pictures(pool, keys, now, offline);
    // Must come after cached_pictures, whose entries it skips, and before the answers are built,
    // since it adds what it finds to the same map.
    if (!offline) search_missing_pictures(pool, services, metadata_artwork, *list, pictures, now);

    std::vector<SimilarArtist> out;
    for (std::size_t i = 0; i < list->size() && i < kSimilarAnswerMost; ++i)
        out.push_back(answer_entry((*list)[i], *library, pictures, metadata_artwork));
    return out;
}

tl::expected<std::vector<SimilarArtist>, AppError> get_similar_artists(const AppState& state, std::int64_t artist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    // The user's own list is read first and replaces the services' list completely. With one
    // present, neither the cache nor the network is used.
    auto custom = pool.with_connection(
        [&](db::SqliteConnection& conn) { return library::artist_overrides::read_custom_similar(conn, artist_id); });
    if (!custom) return tl::unexpected(AppError(std::move(custom.error())));
    const auto& paths = state.paths();
    if (!custom->empty())
        return custom_answer(*custom, paths.profile_artwork_dir(active->second), paths.metadata_artwork_dir());

    auto artist = read_similar_source(pool, artist_id);
    if (!artist) return tl::unexpected(AppError(std::move(artist.error())));
    // An id without a library row gives an empty list, whereas a failed read is an error.
    if (!*artist) return std::vector<SimilarArtist>{};
    return similar_artists(state, pool, similar_services_for(state), paths.metadata_artwork_dir(), **artist);
}

tl::expected<std::vector<SimilarArtist>, AppError> get_similar_artists_by_name(const AppState& state,
                                                                               const std::string& name) {
    // The trimmed name is also what the services are sent. Blank input ends before a profile is
    // needed.
    const std::string trimmed(text::trim_white_space(name));
    if (trimmed.empty()) return std::vector<SimilarArtist>{};
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // There is no library artist here, so no list of the user's is consulted. Without a Deezer id,
    // a fallback to Deezer has to search by name first.
    return similar_artists(state, **pool, similar_services_for(state), state.paths().metadata_artwork_dir(),
                           SimilarSource{std::nullopt, trimmed});
}

}  // namespace larkspin::similar
