/*
 * Finds lyrics for a radio song known only by artist and title, and caches the answer under a hash
 * of the two. find_radio_lyrics reads the cache first, goes to the online fallback chain only when
 * there is no row, and stores what it learns through store_radio_lyrics. A row with empty content
 * stands for a known miss, which spares later calls the search.
 */
#include "app/lyrics/radio_lyrics.hpp"

#include <variant>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/online_chain.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/hash/blake3.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::lyrics::radio {

namespace {

constexpr std::string_view kRadioLyricsLogTarget = "larkspin_lib::commands::lyrics::radio";

constexpr std::string_view kSelectRadioLyrics =
    "SELECT content, format, source, provider FROM app.radio_lyrics WHERE artist_title_key = ?";
// One row per key: a second store for the same song replaces every other column, so newly found
// lyrics overwrite a cached miss.
constexpr std::string_view kUpsertRadioLyrics =
    "INSERT INTO app.radio_lyrics (artist_title_key, artist, title, content, format, source, provider, fetched_at) "
    "VALUES (?, ?, ?, ?, ?, 'api', ?, ?) ON CONFLICT(artist_title_key) DO UPDATE SET artist = excluded.artist, "
    "title = excluded.title, content = excluded.content, format = excluded.format, source = excluded.source, "
    "provider = excluded.provider, fetched_at = excluded.fetched_at";
constexpr std::string_view kDeleteRadioBundle = "DELETE FROM app.radio_lyrics_associated WHERE artist_title_key = ?";

struct RadioRow {
    std::string content;
    std::string format;
    std::string source;
    std::optional<std::string> provider;
};

// An empty optional means no row at all. That differs from a row with empty content, and the
// caller relies on the difference to decide whether to search.
tl::expected<std::optional<RadioRow>, DatabaseError> read_row(db::Pool& pool, std::string_view key) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<RadioRow>, DatabaseError> {
        auto stmt = conn.bound(kSelectRadioLyrics, key);
        if (!stmt) return tl::unexpected(stmt.error());
        auto step = (*stmt)->step();
        if (!step) return tl::unexpected(step.error());
        if (!*step) return std::nullopt;
        return RadioRow{(*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1).value_or(""),
                        (*stmt)->column_text(2).value_or(""), (*stmt)->column_text(3)};
    });
}

}  // namespace

// Trimming and lower-casing make " Foo " with "BAR" and "foo" with "bar" share one key. The U+001F
// between the parts keeps "ab" with "c" apart from "a" with "bc", which would otherwise join to
// the same text. Changing any of this orphans the rows already stored.
std::string artist_title_key(std::string_view artist, std::string_view title) {
    std::string joined = unicode::to_lower(text::trim_white_space(artist));
    joined.push_back('\x1f');
    joined += unicode::to_lower(text::trim_white_space(title));
    return blake3::hex(blake3::hash(joined));
}

tl::expected<void, AppError> store_radio_lyrics(db::Pool& pool, std::string_view key, std::string_view artist,
                                                std::string_view title, std::string_view content, Format format,
                                                std::optional<std::string_view> provider) {
    // Both statements share one transaction, so new lyrics are not committed while the associated
    // row made for the old ones remains.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto up = (*tx)->execute(kUpsertRadioLyrics, key, artist, title, content, format_name(format), provider,
                                 clock::now_ms());
        !up)
        return tl::unexpected(AppError(up.error()));
    if (auto gone = (*tx)->execute(kDeleteRadioBundle, key); !gone) return tl::unexpected(AppError(gone.error()));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::optional<LyricsResult>, AppError> find_radio_lyrics(LyricsServices& services, db::Pool& pool,
                                                                      std::string_view artist_text,
                                                                      std::string_view title_text,
                                                                      std::int64_t track_id) {
    const std::string_view artist = text::trim_white_space(artist_text);
    const std::string_view title = text::trim_white_space(title_text);
    // Without both parts the key would not identify a song, so neither the cache nor the network
    // is asked.
    if (artist.empty() || title.empty()) return std::nullopt;
    const std::string key = artist_title_key(artist, title);
    auto row = read_row(pool, key);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    if (*row) {
        // A cached miss ends the lookup here, before the network is considered.
        if ((*row)->content.empty()) return std::nullopt;
        const auto& provider = (*row)->provider;
        return lyrics_cache::stored_result(track_id, (*row)->content, format_from_name((*row)->format),
                                           source_from_str((*row)->source),
                                           provider ? std::optional<std::string_view>(*provider) : std::nullopt);
    }
    // Tested after the cache, so stored lyrics are still returned offline. Nothing is cached on
    // this path, and the song is searched once the program is online again.
    if (offline::is_offline()) return std::nullopt;

    // Only title and artist are known; the other members keep their defaults, so the chain gets no
    // file, album or duration from the radio song.
    LyricsTrackContext context;
    context.title = std::string(title);
    context.artist_name = std::string(artist);
    auto outcome = online::fallback_chain(services, pool, context);
    if (!outcome) {
        log::warn(kRadioLyricsLogTarget, "radio lyrics external search failed", {{"err", outcome.error().to_string()}});
        // A failed search looks like "no lyrics" to the caller. No row is written, so the next
        // call searches again.
        return std::nullopt;
    }
    if (auto* found = std::get_if<ChainFound>(&*outcome)) {
        const Format format = online::format_of(found->lyrics.timing);
        const std::string provider(lyrics_search::as_str(found->lyrics.provider));
        // A failed store is returned as an error even though the lyrics were found.
        if (auto stored = store_radio_lyrics(pool, key, artist, title, found->lyrics.text, format, provider); !stored)
            return tl::unexpected(std::move(stored.error()));
        // Built from the same text, format and provider that were just stored, so this answer
        // agrees with what a later cache hit will return.
        return lyrics_cache::stored_result(track_id, found->lyrics.text, format, LyricsSource::Api, provider);
    }
    // Only a complete miss is cached. These rows carry no retry time, so storing an incomplete one
    // would hide the song from later searches; it is left out and the next call asks again.
    if (const auto* miss = std::get_if<ChainNotFound>(&*outcome); miss && !miss->incomplete) {
        if (auto stored = store_radio_lyrics(pool, key, artist, title, "", Format::Plain, std::nullopt); !stored)
            return tl::unexpected(std::move(stored.error()));
    }
    return std::nullopt;
}

}  // namespace larkspin::lyrics::radio
