/*
 * Stores a user's lyrics for one library track. save_lyrics looks up the track's path and
 * fingerprint, tidies the text, settles its format and then goes one of three ways: sidecar file,
 * tags, or cache alone. Rewriting the tags changes the file's fingerprint, which is also the cache
 * key, so that way goes through save_to_tags and rehash_file, which move the track and its cache
 * row to the new key under one write lock. The other ways leave the fingerprint as it was and
 * store the cache row at the end. The update event goes out only once storage has succeeded.
 */
#include "app/lyrics/save_lyrics.hpp"

#include <optional>
#include <string_view>

#include "app/library/tracks/file_hash_refresh.hpp"
#include "app/library/tracks/pause_for_rewrite.hpp"
#include "app/lyrics/cache.hpp"
#include "app/lyrics/sidecar.hpp"
#include "app/lyrics/tag_lyrics_write.hpp"
#include "app/lyrics/thrown_step.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/lyrics/detect_format.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::lyrics::save {

namespace {

constexpr std::string_view kSaveLogTarget = "larkspin::lyrics::save";
constexpr std::string_view kSelectTrackFile = "SELECT file_path, file_hash FROM track WHERE id = ?";
constexpr std::string_view kDeleteOldCacheRow = "DELETE FROM app.lyrics WHERE file_hash = ?";

struct TrackFile {
    std::string path;
    std::string hash;
};

// Keeps three outcomes apart: a database failure, a missing row (an empty optional inside the
// closure, "track 42 not found" outside it) and a row whose path or hash does not read as text,
// which becomes a Decode error rather than an empty path or key.
tl::expected<TrackFile, AppError> track_file(db::Pool& pool, std::int64_t track_id) {
    auto row = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<TrackFile>, DatabaseError> {
        auto stmt = conn.bound(kSelectTrackFile, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto step = (*stmt)->step();
        if (!step) return tl::unexpected(step.error());
        if (!*step) return std::nullopt;
        auto path = (*stmt)->column_text(0);
        auto hash = (*stmt)->column_text(1);
        if (!path || !hash) return tl::unexpected(DatabaseError{"track file_path or file_hash is not text", 0, DatabaseError::Kind::Decode});
        return TrackFile{std::move(*path), std::move(*hash)};
    });
    if (!row) return tl::unexpected(AppError(row.error()));
    if (!*row) return tl::unexpected(AppError::other("track " + std::to_string(track_id) + " not found"));
    return std::move(**row);
}

// Only line feeds, carriage returns and spaces, and only at the end: leading
// indentation and inner blank lines are the user's.
std::string_view trim_trailing_breaks(std::string_view content) {
    // For "la\r\n \n" the last kept character is at index 1, so the first 2 characters remain. A
    // text of nothing but breaks gives npos and becomes empty. Tabs are not in the set, so a
    // trailing tab stays and shields any breaks before it.
    const auto end = content.find_last_not_of("\n\r ");
    return end == std::string_view::npos ? std::string_view{} : content.substr(0, end + 1);
}

// LRC kinds follow the text (untimed "lrc" is plain, word stamps make it
// enhanced); plain and TTML stand as sent.
Format resolved_format(std::string_view content, Format sent) {
    if (sent == Format::Lrc || sent == Format::EnhancedLrc) return detect_format(content);
    return sent;
}

// The tag write with what follows it: the new fingerprint stored, the old
// fingerprint's cache row dropped and the lyrics cached as manual under the new
// one, together, under the write lock taken before the file is touched. Answers
// whether the writer skipped (then nothing is stored yet).
tl::expected<bool, AppError> save_to_tags(db::Pool& pool, audio::AudioEngine* engine, std::int64_t track_id,
                                          TrackFile& file, std::string_view content, Format format) {
    // Waits until the decoder has let go of the file, rather than a fixed pause.
    library::pause_if_loaded(engine, track_id, kSaveLogTarget);
    // Held from before the file changes until rehash_file commits. On the skipped and failed
    // returns it goes out of scope uncommitted, so the cache store in save_lyrics starts after
    // this transaction is gone.
    auto tx = library::update::lock_for_file_write(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    auto written = thrown_as("lyrics write panicked: ", [&]() -> tl::expected<TagWriteOutcome, AppError> {
        auto outcome = write_lyrics_to_tags(file.path, content, format);
        if (!outcome) return tl::unexpected(AppError::other("lyrics tag write failed: " + outcome.error()));
        return *outcome;
    });
    if (!written) return tl::unexpected(std::move(written.error()));
    // Returns before any rehash: file.hash stays the old fingerprint, and the caller stores the
    // cache row under it.
    if (*written == TagWriteOutcome::Skipped) return true;
    // The transaction is handed over for good here. The old hash is only lent, and is replaced
    // below once the commit has succeeded, so a failure leaves file.hash matching the track's row.
    auto refreshed = rehash_file(pool, std::move(*tx), file.path, track_id, file.hash, {content, format});
    if (!refreshed) return tl::unexpected(std::move(refreshed.error()));
    file.hash = std::move(*refreshed);
    return false;
}

}  // namespace

tl::expected<std::string, AppError> rehash_file(db::Pool& pool, db::Transaction tx, const std::string& path,
                                                std::int64_t track_id, const std::string& old_hash,
                                                const SavedLyrics& lyrics) {
    return thrown_as("rehash panicked: ", [&]() -> tl::expected<std::string, AppError> {
        // Read after the tag write, since the fingerprint has to describe the rewritten bytes. A
        // failure here returns before any statement of this function has run.
        auto stamp = library::update::read_file_stamp(path, kRehashTexts);
        if (!stamp) return tl::unexpected(std::move(stamp.error()));
        auto committed = library::update::commit_with_stamp(
            pool, std::move(tx), &*stamp, track_id, [&](db::SqliteConnection& conn) -> tl::expected<void, AppError> {
                // The delete has to come before the insert: if the rewrite left the bytes, and so
                // the fingerprint, unchanged, both statements address the same key, and the
                // reverse order would remove the lyrics just saved.
                if (auto dropped = conn.execute(kDeleteOldCacheRow, old_hash); !dropped)
                    return tl::unexpected(AppError(std::move(dropped.error())));
                if (auto cached = lyrics_cache::write_primary(conn, stamp->hash, lyrics.content, lyrics.format,
                                                              LyricsSource::Manual, std::nullopt);
                    !cached)
                    return tl::unexpected(AppError(std::move(cached.error())));
                return {};
            });
        if (!committed) return tl::unexpected(std::move(committed.error()));
        // Moved out only now, because the closure above borrows stamp->hash as the new cache key.
        return std::move(stamp->hash);
    });
}

tl::expected<LyricsResult, AppError> save_lyrics(db::Pool& pool, audio::AudioEngine* engine,
                                                 const framework::AppHandle* app, std::int64_t track_id,
                                                 const SaveLyricsPayload& payload) {
    auto file = track_file(pool, track_id);
    if (!file) return tl::unexpected(std::move(file.error()));
    // A view into payload.content, without a copy. The format is detected on this trimmed text,
    // and the same pair goes to the file, the cache and the answer, so the three agree.
    const std::string_view content = trim_trailing_breaks(payload.content);
    const Format format = resolved_format(content, payload.format);

    // After a tag write both flags are settled by its answer: written gives cached, skipped gives
    // skipped and still needs the cache row. A sidecar save, a cache-only save and a network file
    // leave both false.
    bool skipped = false;
    bool cached = false;
    // A network path passes over both writers whatever the destination, so its lyrics end up in
    // the cache alone and skipped stays false.
    if (!netlib_uri::is_network_uri(file->path)) {
        if (payload.destination == LyricsDestination::Sidecar) {
            auto written = thrown_as("sidecar write panicked: ", [&]() -> tl::expected<void, AppError> {
                auto done = sidecar::write(file->path, content, format);
                if (!done) return tl::unexpected(AppError::other("sidecar write failed: " + done.error().to_string()));
                return {};
            });
            // A failed file write ends the save here, before the cache row is stored and the event
            // sent.
            if (!written) return tl::unexpected(std::move(written.error()));
        } else if (payload.destination == LyricsDestination::Tag) {
            auto tagged = save_to_tags(pool, engine, track_id, *file, content, format);
            if (!tagged) return tl::unexpected(std::move(tagged.error()));
            skipped = *tagged;
            cached = !skipped;
        }
    }
    // The fingerprint is still the one read at the start: either the audio file was not touched or
    // the tag writer skipped it.
    if (!cached) {
        if (auto stored = lyrics_cache::store(pool, file->hash, content, format, LyricsSource::Manual, std::nullopt);
            !stored)
            return tl::unexpected(std::move(stored.error()));
    }
    if (app) app->emit(kLyricsUpdatedEvent, std::to_string(track_id));
    auto result = lyrics_cache::stored_result(track_id, content, format, LyricsSource::Manual, std::nullopt);
    if (skipped) result.tag_write_skipped = true;
    return result;
}

}  // namespace larkspin::lyrics::save
