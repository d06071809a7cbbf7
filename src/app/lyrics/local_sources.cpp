/*
 * Reads lyrics that lie in or beside an audio file and puts them in the cache. read_local_lyrics
 * tries the three readers in order and find_local_lyrics stores its result. cached_or_sidecar
 * starts from the cache instead and looks for a sidecar only when the row is an empty miss, then
 * fills that row in a transaction that gives way to a fetch that filled it first.
 */
#include "app/lyrics/local_sources.hpp"

#include <exception>
#include <functional>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/embedded_lyrics.hpp"
#include "app/lyrics/sidecar.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/lyrics/detect_format.hpp"

namespace larkspin::lyrics::lyrics_local {

namespace {

// The test for empty content in the WHERE clause keeps this from overwriting lyrics that arrived
// after the miss was read. Clearing retry_after drops the miss's retry time along with the miss.
constexpr std::string_view kFillMiss =
    "UPDATE app.lyrics SET content = ?, format = ?, source = 'lrc_file', provider = NULL, language = NULL, "
    "fetched_at = ?, retry_after = NULL WHERE file_hash = ? AND content = ''";

// A reader that fails or throws counts as nothing found.
std::optional<std::string> guarded(const std::function<std::optional<std::string>()>& read) {
    // Catches everything, so a reader that throws on one damaged file does not stop the next
    // reader from being tried.
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

tl::expected<std::optional<LyricsResult>, AppError> store_found(db::Pool& pool, const LyricsTrackContext& context,
                                                                const std::string& text, LyricsSource source) {
    const Format format = detect_format(text);
    if (auto stored = lyrics_cache::store(pool, context.file_hash, text, format, source, std::nullopt); !stored)
        return tl::unexpected(std::move(stored.error()));
    return lyrics_cache::stored_result(context.track_id, text, format, source, std::nullopt);
}

// Fills the miss row while it is still empty; true when it did.
tl::expected<bool, DatabaseError> fill_miss(db::Pool& pool, std::string_view file_hash, std::string_view text,
                                            Format format) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    if (auto run = (*tx)->execute(kFillMiss, text, format_name(format), clock::now_ms(), file_hash); !run)
        return tl::unexpected(run.error());
    // Zero changed rows means the row is gone or no longer empty; that is an answer for the
    // caller, not an error.
    const bool filled = (*tx)->changes() > 0;
    if (filled) {
        // Runs in the same transaction as the update, so the new text and the removal of what
        // belonged to the old row are committed together. On an error the function returns before
        // the commit.
        if (auto gone = lyrics_cache::delete_bundle(**tx, file_hash); !gone) return tl::unexpected(gone.error());
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return filled;
}

}  // namespace

std::optional<std::string> find_sidecar_lyrics(const std::string& file_path, sidecar::FolderListings* folders) {
    // A network address has no folder to list, so it is turned away before the file system is
    // touched.
    if (netlib_uri::is_network_uri(file_path)) return std::nullopt;
    return guarded([&]() -> std::optional<std::string> {
        auto found = folders != nullptr ? sidecar::find(file_path, *folders) : sidecar::find(file_path);
        if (!found) return std::nullopt;
        return std::move(found->file.text);
    });
}

std::optional<LocalText> read_local_lyrics(const std::string& file_path, sidecar::FolderListings* folders) {
    const std::filesystem::path path(file_path);
    // The order is the precedence: a sidecar file is read only if the tags gave nothing, the
    // description only if both gave nothing.
    if (auto tag = guarded([&] { return embedded_lyrics::read_tag_lyrics(path); }))
        return LocalText{std::move(*tag), LyricsSource::Embedded, LocalOrigin::Tags};
    if (auto file = find_sidecar_lyrics(file_path, folders))
        return LocalText{std::move(*file), LyricsSource::LrcFile, LocalOrigin::Sidecar};
    if (auto description = guarded([&] { return embedded_lyrics::read_description_lyrics(path); }))
        return LocalText{std::move(*description), LyricsSource::Embedded, LocalOrigin::Description};
    return std::nullopt;
}

tl::expected<std::optional<LyricsResult>, AppError> find_local_lyrics(db::Pool& pool,
                                                                      const LyricsTrackContext& context) {
    if (auto found = read_local_lyrics(context.file_path))
        return store_found(pool, context, found->text, found->source);
    return std::optional<LyricsResult>{};
}

tl::expected<std::optional<LyricsResult>, AppError> cached_or_sidecar(db::Pool& pool, std::int64_t track_id) {
    auto cached = lyrics_cache::read(pool, track_id);
    if (!cached) return tl::unexpected(std::move(cached.error()));
    // No row means the track was not looked up yet. The caller gets none and goes on to the other
    // sources, while a row holding a miss is returned as a result.
    if (!*cached) return std::optional<LyricsResult>{};
    if (!(*cached)->content.empty()) return lyrics_cache::result_of(track_id, std::move(**cached));

    auto context = lyrics_model::track_context(pool, track_id);
    if (!context) return tl::unexpected(AppError(context.error()));
    // Without a track context there is no path to search, so the miss stands as it was read.
    if (!*context) return lyrics_cache::result_of(track_id, std::move(**cached));
    const auto text = find_sidecar_lyrics((*context)->file_path);
    if (!text) return lyrics_cache::result_of(track_id, std::move(**cached));

    const Format format = detect_format(*text);
    // Tags and description are not read again here; only a sidecar file can fill a recorded miss.
    auto filled = fill_miss(pool, (*context)->file_hash, *text, format);
    if (!filled) return tl::unexpected(AppError(filled.error()));
    if (*filled) return lyrics_cache::stored_result(track_id, *text, format, LyricsSource::LrcFile, std::nullopt);
    // Filled meanwhile by a fetch: answer what is there now.
    auto again = lyrics_cache::read(pool, track_id);
    if (!again) return tl::unexpected(std::move(again.error()));
    // The row may also have been deleted in the meantime, which counts as not looked up.
    if (!*again) return std::optional<LyricsResult>{};
    return lyrics_cache::result_of(track_id, std::move(**again));
}

}  // namespace larkspin::lyrics::lyrics_local
