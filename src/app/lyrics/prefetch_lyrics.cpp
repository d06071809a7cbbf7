/*
 * Fills the lyrics cache for tracks that have no cached answer, or whose cached miss is due for
 * another try, one track at a time. A run is admitted through PrefetchRun::claim, builds its work
 * list with one query, drops excluded genres, then takes the tracks through local files,
 * Musixmatch, LRCLIB and the fallback chain, stopping at the source that settles a track. One
 * Counters object passes by reference through these steps, and whichever step settles a track adds
 * one to hits, misses or failed. Two process-wide atomics carry the claim and the stop request
 * between threads.
 */
#include "app/lyrics/prefetch_lyrics.hpp"

#include <optional>
#include <variant>
#include <vector>

#include "app/library/services/picks/list_filters.hpp"
#include "app/lyrics/cache.hpp"
#include "app/lyrics/local_sources.hpp"
#include "app/lyrics/online_chain.hpp"
#include "app/lyrics/provider_settings.hpp"
#include "app/lyrics/sidecar.hpp"
#include "app/lyrics/services.hpp"
#include "app/preferences/offline.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/base/program_stop.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/lyrics/prefetch_progress.hpp"
#include "core/lyrics_search/lrclib_client.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::lyrics::lyrics_prefetch {

std::atomic<bool> running{false};
std::atomic<bool> cancel_requested{false};

namespace {

constexpr std::string_view kPrefetchLogTarget = "larkspin_lib::commands::lyrics::prefetch";
// Every network request of the walk is followed by this pause.
constexpr std::chrono::milliseconds kPrefetchPace{500};

// The left joins keep tracks without an artist, album or cache row. A cache row whose retry_after
// is NULL fails the `<= ?` test, so it keeps its track off the list for good; one with a time
// brings the track back once that time has passed. Grouping by file_hash lists files of identical
// content once, since the cache is keyed by that hash.
constexpr std::string_view kSelectWorkList =
    "SELECT t.id, t.file_path, t.file_hash, t.title, ar.name AS artist_name, al.title AS album_title, "
    "t.duration_ms, (SELECT GROUP_CONCAT(g.name, char(31)) FROM track_genre tg JOIN genre g ON g.id = tg.genre_id "
    "WHERE tg.track_id = t.id) AS genres FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist "
    "LEFT JOIN album al ON al.id = t.album_id LEFT JOIN app.lyrics l ON l.file_hash = t.file_hash "
    "WHERE t.is_available = 1 AND (l.file_hash IS NULL OR l.retry_after <= ?) GROUP BY t.file_hash ORDER BY t.id";

// One row of kSelectWorkList. work_list fills it by position, so the order of these members, the
// selected columns and the column indexes must change together.
struct PrefetchTrack {
    std::int64_t id = 0;
    std::string file_path;
    std::string file_hash;
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album_title;
    std::int64_t duration_ms = 0;
    std::optional<std::string> genres;  // the track's genre names joined by U+001F
};

// The progress part doubles as the payload of the progress event; cancelled stays outside it
// because only the final summary reports it.
struct Counters {
    LyricsPrefetchProgress progress;
    bool cancelled = false;
};

tl::expected<std::vector<PrefetchTrack>, DatabaseError> work_list(db::Pool& pool) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<PrefetchTrack>, DatabaseError> {
        auto stmt = conn.bound(kSelectWorkList, clock::now_ms());
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<PrefetchTrack> rows;
        for (;;) {
            auto step = (*stmt)->step();
            if (!step) return tl::unexpected(step.error());
            // A step that yields false marks the end of the result, so an empty work list is a
            // normal, empty answer and not an error.
            if (!*step) return rows;
            auto& s = **stmt;
            // A NULL in a column the walk needs becomes an empty text, while artist, album and
            // genres stay empty optionals, so that later steps can tell a missing artist from a
            // blank one.
            rows.push_back(PrefetchTrack{s.column_int64(0), s.column_text(1).value_or(""), s.column_text(2).value_or(""),
                                         s.column_text(3).value_or(""), s.column_text(4), s.column_text(5),
                                         s.column_int64(6), s.column_text(7)});
        }
    });
}

LyricsTrackContext context_of(const PrefetchTrack& row) {
    return LyricsTrackContext{row.id,          row.file_path,   row.file_hash, row.title,
                              row.artist_name, row.album_title, row.duration_ms};
}

void emit_progress(const framework::AppHandle& app, const LyricsPrefetchProgress& progress) {
    app.emit(kPrefetchProgressEvent, wire::to_json(progress));
}

// The key of the error text is the caller's choice: "e" for a failed store, "err" for Musixmatch
// and the fallback chain, "error" for LRCLIB.
void warn(std::string_view message, std::int64_t track_id, std::string_view field, const std::string& text) {
    log::warn(kPrefetchLogTarget, message, {{"track_id", track_id}, {field, text}});
}

// Counts a store: a hit, or a failure logged with `failure`.
template <class Stored>
void count_stored(const Stored& stored, std::string_view failure, std::int64_t track_id, Counters& counts) {
    if (stored) {
        ++counts.progress.hits;
        return;
    }
    // A failed store does not end the walk: the error goes to the log and the track counts as
    // failed, even though its lyrics were found.
    warn(failure, track_id, "e", stored.error().to_string());
    ++counts.progress.failed;
}

// Tags, then a sidecar file or the description field; true when one had text.
bool local_sources(db::Pool& pool, const PrefetchTrack& row, Counters& counts, sidecar::FolderListings& folders) {
    auto found = lyrics_local::read_local_lyrics(row.file_path, &folders);
    if (!found) return false;
    const auto failure = found->origin == lyrics_local::LocalOrigin::Tags ? "persist embedded lyrics failed"
                                                                          : "persist sidecar lyrics failed";
    count_stored(lyrics_cache::store(pool, row.file_hash, found->text, detect_format(found->text), found->source,
                                     std::nullopt),
                 failure, row.id, counts);
    // True also when the store failed: the track has been counted by then, and going on to the
    // online steps would count it a second time.
    return true;
}

// True when Musixmatch's word-timed lyrics were stored (or failed to be).
bool musixmatch_step(LyricsServices& services, db::Pool& pool, const PrefetchTrack& row, Counters& counts) {
    auto outcome = online::musixmatch_enhanced(services, context_of(row), std::nullopt);
    // Nothing is counted and no pause is made here; the track simply moves on to the next source.
    if (outcome && std::holds_alternative<ChainUnavailable>(*outcome)) return false;
    // Logged but not counted as failed, because LRCLIB and the fallback chain may still settle the
    // track and will count it then.
    if (!outcome) warn("Musixmatch enhanced prefetch failed", row.id, "err", outcome.error().to_string());
    if (outcome) {
        // Only word-timed lyrics are accepted at this point. A find with any other timing is
        // dropped, and the track goes on to LRCLIB as if nothing had been found.
        if (auto* found = std::get_if<ChainFound>(&*outcome);
            found && online::format_of(found->lyrics.timing) == Format::EnhancedLrc) {
            count_stored(lyrics_cache::store_provider_result(pool, row.id, row.file_hash, found->lyrics.text,
                                                             Format::EnhancedLrc,
                                                             lyrics_search::as_str(found->lyrics.provider)),
                         "persist Musixmatch enhanced lyrics failed", row.id, counts);
            (void)clock::pause_unless_stopping(kPrefetchPace);
            return true;
        }
    }
    (void)clock::pause_unless_stopping(kPrefetchPace);
    return false;
}

// Settles the track whatever the chain answers: each branch adds to exactly one counter. Called
// only after LRCLIB answered without usable lyrics.
void fallback_step(LyricsServices& services, db::Pool& pool, const PrefetchTrack& row, Counters& counts) {
    auto outcome = online::fallback_chain(services, pool, context_of(row));
    if (!outcome) {
        // No miss is recorded for an error, so the cache keeps no false answer and a later run
        // lists the track again.
        warn("external lyrics prefetch failed", row.id, "err", outcome.error().to_string());
        ++counts.progress.failed;
    } else if (auto* found = std::get_if<ChainFound>(&*outcome)) {
        count_stored(lyrics_cache::store_provider_result(pool, row.id, row.file_hash, found->lyrics.text,
                                                         online::format_of(found->lyrics.timing),
                                                         lyrics_search::as_str(found->lyrics.provider)),
                     "persist external lyrics failed", row.id, counts);
    } else if (const auto* miss = std::get_if<ChainNotFound>(&*outcome)) {
        (void)record_miss(pool, row.file_hash, miss->incomplete);
        ++counts.progress.misses;
    } else {
        // The chain neither found lyrics nor established a miss, so nothing is cached and the
        // track stays eligible for a later run.
        ++counts.progress.failed;
    }
}

// Text made only of white space counts as absent, so a blank field in an answer is not cached as
// lyrics.
bool usable(const std::optional<std::string>& text) { return text && !text::trim_white_space(*text).empty(); }

// True when a request went out: one refused because the program went offline
// during the run sent nothing, so there is nothing to pace.
bool lrclib_step(LyricsServices& services, const lyrics_search::LrclibClient& lrclib, db::Pool& pool,
                 const PrefetchTrack& row, Counters& counts) {
    // Needs a row with an artist name; prefetch_track has already turned away rows without one.
    const std::string& artist = *row.artist_name;
    // Only the first of several artists joined by "; " is sent: "A; B" gives "A". Without a
    // separator find returns npos and substr keeps the whole name.
    const std::string_view first_artist = std::string_view(artist).substr(0, artist.find("; "));
    // Rounds up to whole seconds: 200000 ms gives 200 and 200001 ms gives 201. A negative duration
    // is raised to 0 first, since the cast to an unsigned type would otherwise turn it into a huge
    // number.
    const auto seconds = static_cast<std::uint64_t>((std::max<std::int64_t>(row.duration_ms, 0) + 999) / 1000);
    std::optional<std::string_view> album;
    if (row.album_title) album = *row.album_title;
    auto answer = lrclib.get(first_artist, row.title, album, seconds);
    if (!answer) {
        warn("LRCLIB prefetch failed", row.id, "error", answer.error().display());
        ++counts.progress.failed;
        return !answer.error().offline;
    }
    // An empty answer means the request worked but LRCLIB has no such record. The result is true
    // whatever the fallback chain does, because the LRCLIB request itself was sent.
    if (!*answer) {
        fallback_step(services, pool, row, counts);
        return true;
    }
    const auto& record = **answer;
    // An instrumental is an answer, not a miss: it is cached as empty text, counted as a hit, and
    // the fallback chain is not asked. A record without the flag is treated as having vocals.
    if (record.instrumental.value_or(false)) {
        (void)lyrics_cache::store(pool, row.file_hash, "", Format::Plain, LyricsSource::Api, "lrclib");
        ++counts.progress.hits;
        return true;
    }
    // Timed lyrics win over plain ones, and a blank timed text does not hide a usable plain one:
    // synced "  " with plain "Hello" stores "Hello" as Format::Plain.
    const bool synced = usable(record.synced_lyrics);
    if (!synced && !usable(record.plain_lyrics)) {
        fallback_step(services, pool, row, counts);
        return true;
    }
    // Neither dereference can meet an empty optional: synced implies synced_lyrics has text, and
    // the check above has already left when plain_lyrics is unusable too.
    const std::string& text = synced ? *record.synced_lyrics : *record.plain_lyrics;
    count_stored(
        lyrics_cache::store(pool, row.file_hash, text, synced ? Format::Lrc : Format::Plain, LyricsSource::Api, "lrclib"),
        "persist LRCLIB lyrics failed", row.id, counts);
    return true;
}

void prefetch_track(LyricsServices& services, const lyrics_search::LrclibClient& lrclib, db::Pool& pool,
                    const PrefetchTrack& row, Counters& counts, sidecar::FolderListings& folders) {
    // The order matters: files on disk are tried before any request, and the short circuit keeps
    // Musixmatch from being asked once a local source has settled the track.
    if (local_sources(pool, row, counts, folders) || musixmatch_step(services, pool, row, counts)) {
        ++counts.progress.processed;
        return;
    }
    // The LRCLIB lookup needs an artist, so the track ends here as a miss. No cache row is written
    // for it, so a later run lists it again, for instance after its tags have gained an artist.
    if (!row.artist_name) {
        ++counts.progress.misses;
        ++counts.progress.processed;
        return;
    }
    const bool asked = lrclib_step(services, lrclib, pool, row, counts);
    ++counts.progress.processed;
    // The result of the pause can be ignored because prefetch_library tests for the program's stop
    // itself before the next track.
    if (asked) (void)clock::pause_unless_stopping(kPrefetchPace);
}

}  // namespace

tl::expected<void, AppError> record_miss(db::Pool& pool, std::string_view file_hash, bool incomplete) {
    // Left empty for a complete miss, which keeps the track off later work lists; an incomplete
    // one becomes due again once this time has passed.
    std::optional<std::int64_t> retry_after;
    if (incomplete) retry_after = clock::now_ms() + kPartialMissRetryMs;
    return lyrics_cache::store_with_retry(retry_after, pool, file_hash, "", Format::Plain, LyricsSource::Api,
                                          std::nullopt);
}

// Does not claim the run itself, so the caller must hold a PrefetchRun, as prefetch_library_lyrics
// does. An error in reading the work list or the genre setting returns before any progress event
// is sent; from the walk on, a track's failure only shows in the counts.
tl::expected<LyricsPrefetchSummary, AppError> prefetch_library(const framework::AppHandle& app, LyricsServices& services,
                                                         db::Pool& pool) {
    // Started with a total of 0, as the number of tracks is not known yet. The task may be absent,
    // hence the test before each use below.
    auto task = tasks::start_if_managed(app, TaskKind::LyricsPrefetch, 0, [] { prefetch::request_cancel(); });
    auto rows = work_list(pool);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    auto excluded = lyrics_providers::excluded_genres(pool);
    if (!excluded) return tl::unexpected(std::move(excluded.error()));
    // Taken before the rows are moved into the filter, after which their vector's size can no
    // longer be relied on.
    const std::size_t listed = rows->size();
    auto kept = library::lyrics_prefetch::drop_excluded_genres(std::move(*rows), *excluded, lyrics_providers::genre_matches);
    if (kept.size() < listed)
        log::info(kPrefetchLogTarget, "lyrics prefetch skips tracks in an excluded genre",
                  {{"skipped", static_cast<std::int64_t>(listed - kept.size())}});

    Counters counts;
    // The total counts only tracks that passed the genre filter, so skipped ones appear in the log
    // and in no counter.
    counts.progress.total = static_cast<std::uint32_t>(kept.size());
    emit_progress(app, counts.progress);
    if (task) task->set_progress(0, counts.progress.total);
    const lyrics_search::LrclibClient lrclib(services.lrclib());
    // The tracks come in library order, an album's together: each folder is
    // listed for its sidecar files once, not once per track.
    sidecar::FolderListings folders;
    for (const auto& row : kept) {
        // The program's exit stops the walk as the user's cancel does.
        if (cancel_requested.load() || base::program_stop_requested()) {
            counts.cancelled = true;
            break;
        }
        counts.progress.current_title = row.title;
        // Sent before the track is handled, so processed is the number of finished tracks while
        // current_title names the one being worked on.
        emit_progress(app, counts.progress);
        if (task) {
            task->set_progress(counts.progress.processed, counts.progress.total);
            TaskHandle::set_detail_text(task, row.title);
        }
        prefetch_track(services, lrclib, pool, row, counts, folders);
    }
    // Clearing the title makes the last event say that no track is in progress. It is sent after a
    // cancel too, where processed may be below total.
    counts.progress.current_title.reset();
    emit_progress(app, counts.progress);
    if (task) task->finish();
    const auto& p = counts.progress;
    return LyricsPrefetchSummary{p.processed, p.hits, p.misses, p.failed, counts.cancelled};
}

tl::expected<PrefetchRun, AppError> PrefetchRun::claim() {
    // Tested before the flag is touched, so a refusal for being offline leaves nothing to undo.
    if (offline::is_offline()) return tl::unexpected(AppError::other(kPrefetchOffline));
    // The exchange tests and sets in one step: of two simultaneous claims only one sees false. A
    // separate load and store would let both through.
    if (running.exchange(true)) return tl::unexpected(AppError::other(kPrefetchRunning));
    // Cleared only after the claim is won, so a refused second start cannot wipe out a cancel
    // meant for the run in progress.
    cancel_requested.store(false);
    // The temporary is moved into the result and loses held_ on the way, so its destruction does
    // not release the claim just made.
    return PrefetchRun();
}

PrefetchRun::~PrefetchRun() {
    // A moved-from object owns nothing and must leave the flags of the live claim alone.
    if (!held_) return;
    // The stop request goes first. With running released first, a new run could start and be
    // cancelled in between, and this line would then erase its cancel.
    cancel_requested.store(false);
    running.store(false);
}

tl::expected<LyricsPrefetchSummary, AppError> prefetch_library_lyrics(const framework::AppHandle& app,
                                                                LyricsServices& services, db::Pool& pool) {
    // Held as a local until prefetch_library has returned, so the claim is released on errors as
    // well as on success.
    auto run = PrefetchRun::claim();
    if (!run) return tl::unexpected(std::move(run.error()));
    return prefetch_library(app, services, pool);
}

bool cancel_lyrics_prefetch() {
    if (!running.load()) return false;
    // Only raises the flag and does not wait: the caller gets true while the walk may still be
    // finishing its current track.
    cancel_requested.store(true);
    return true;
}

}  // namespace larkspin::lyrics::lyrics_prefetch

namespace larkspin::lyrics::prefetch {

// Sets the flag without looking at running; a request that arrives when no run is active is
// cleared by the next claim.
void request_cancel() noexcept { lyrics_prefetch::cancel_requested.store(true); }

}  // namespace larkspin::lyrics::prefetch
