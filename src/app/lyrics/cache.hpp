#pragma once
// The lyrics cache: per audio recording (the file's content hash) the lyrics
// chosen for it, in app.lyrics with its translations and pronunciations in
// app.lyrics_associated, reached through the active profile's pool. A row with
// empty content is a recorded miss, served until its retry time (none: for
// good). Blocking; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::lyrics {

// A miss that some provider could not answer is looked up again after a week.
inline constexpr std::int64_t kPartialMissRetryMs = 604'800'000;

struct CachedLyrics {
    std::string content;
    Format format = Format::Plain;
    LyricsSource source = LyricsSource::Embedded;
    std::optional<std::string> provider;
    std::optional<std::int64_t> retry_after;
    std::vector<AssociatedLyrics> associated;
    bool operator==(const CachedLyrics&) const = default;
};

// The text of a video service's automatic credit ("Provided to YouTube by ..."),
// which some downloads carry in their lyrics tag: never lyrics.
bool is_service_credit(std::string_view text);

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::lyrics_cache {

// The row of the track's recording with its bundle; none when nothing is cached,
// the row's retry time has come, or the row was a service credit stored from a
// tag (then deleted here).
tl::expected<std::optional<CachedLyrics>, AppError> read(db::Pool& pool, std::int64_t track_id);

// Stores a primary document (no retry time) and drops the old bundle in one
// transaction, then hands it to the sidecar export.
tl::expected<void, AppError> store(db::Pool& pool, std::string_view file_hash, std::string_view content, Format format,
                                   LyricsSource source, std::optional<std::string_view> provider);

// The same with an explicit retry time (recorded misses).
tl::expected<void, AppError> store_with_retry(std::optional<std::int64_t> retry_after, db::Pool& pool,
                                              std::string_view file_hash, std::string_view content, Format format,
                                              LyricsSource source, std::optional<std::string_view> provider);

// The one-row upsert, on a connection inside an open transaction.
tl::expected<void, DatabaseError> upsert_row(std::optional<std::int64_t> retry_after, db::SqliteConnection& tx,
                                             std::string_view file_hash, std::string_view content, Format format,
                                             LyricsSource source, std::optional<std::string_view> provider,
                                             std::optional<std::string_view> language, std::int64_t fetched_at);

// What store writes (the row with no retry time, the old bundle dropped), on
// the caller's open write transaction; no sidecar export.
tl::expected<void, DatabaseError> write_primary(db::SqliteConnection& tx, std::string_view file_hash,
                                                std::string_view content, Format format, LyricsSource source,
                                                std::optional<std::string_view> provider);

// Drops every associated document of the hash, inside the caller's transaction.
tl::expected<void, DatabaseError> delete_bundle(db::SqliteConnection& tx, std::string_view file_hash);

// Caches an online provider's answer (source api) and gives the result the
// interface is answered with.
tl::expected<LyricsResult, AppError> store_provider_result(db::Pool& pool, std::int64_t track_id,
                                                           std::string_view file_hash, std::string_view content,
                                                           Format format, std::string_view provider);

// The result of a document just stored (or found and answered without storing).
LyricsResult stored_result(std::int64_t track_id, std::string_view content, Format format, LyricsSource source,
                           std::optional<std::string_view> provider);

// A cached row as the interface is answered with it.
LyricsResult result_of(std::int64_t track_id, CachedLyrics cached);

}  // namespace larkspin::lyrics::lyrics_cache
