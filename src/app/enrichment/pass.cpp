/*
 * Runs one background enrichment pass: it refills albums already applied, counts the pending work,
 * then looks up albums, fetches missing covers and looks up artists. PassRun carries the tally,
 * the progress and the failure streak from phase to phase. A stop is noticed between items, never
 * inside one, and ends the pass with a normal tally. Losing the profile or failing a phase's own
 * read ends it with an error, while a failed album lookup or cover download is logged and the pass
 * moves on.
 */
#include "app/enrichment/pass.hpp"

#include <optional>
#include <vector>

#include "app/enrichment/album_lookup.hpp"
#include "app/enrichment/artist_lookup.hpp"
#include "app/enrichment/cover_fill.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_events.hpp"
#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/engine_settings.hpp"
#include "app/enrichment/engine_flags.hpp"
#include "app/enrichment/pass_selection.hpp"
#include "app/enrichment/write_retry.hpp"
#include "app/preferences/offline.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/enrichment/album_store.hpp"
#include "core/logging/log.hpp"

namespace larkspin::enrichment::engine {
namespace {

// The state of one pass between its phases.
class PassRun {
public:
    // The context, folder and flag are kept as references and must outlive the pass. The event
    // clock starts at the present time, so the first rescan event too waits for a full gap.
    PassRun(const EngineContext& context, const std::filesystem::path& artwork_folder, bool& library_changed)
        : context_(context), artwork_(artwork_folder), library_changed_(library_changed),
          clients_(build_clients(context.app)),
          task_(tasks::start_if_managed(context.app, TaskKind::Enrichment, 0)),
          last_rescan_event_ms_(clock::monotonic_ms()) {}

    tl::expected<PassTally, AppError> run(const FillPolicy& fills) {
        const std::int64_t started = clock::monotonic_ms();
        // The switches passed in serve only the refill; the album and cover phases read them
        // again, so a change made during the pass takes effect.
        if (auto refilled = refill(fills); !refilled) return tl::unexpected(std::move(refilled.error()));
        if (auto selected = count_pending(); !selected) return tl::unexpected(std::move(selected.error()));
        if (auto albums = album_phase(); !albums) return tl::unexpected(std::move(albums.error()));
        if (auto covers = cover_phase(); !covers) return tl::unexpected(std::move(covers.error()));
        // The cover phase makes this check itself. Artists need MusicBrainz too, so they are not
        // tried once the album phase has used up the allowed failures.
        if (!tally_.cancelled && failure_streak_ < kMaxFailureStreak)
            if (auto artists = artist_phase(); !artists) return tl::unexpected(std::move(artists.error()));
        // Sends what the event gap held back, and covers stored in the cover phase, which sends no
        // rescan event of its own.
        if (rescan_pending_) context_.app.emit(kLibraryRescannedEvent, "null");
        log::info(kEngineLogTarget, "enrichment pass finished",
                  {{"applied", tally_.applied}, {"review", tally_.review}, {"no_match", tally_.no_match},
                   {"failed", tally_.failed}, {"covers", tally_.covers}, {"artists", tally_.artists},
                   {"cancelled", tally_.cancelled}, {"secs", (clock::monotonic_ms() - started) / 1000}});
        return tally_;
    }

private:
    // A read on the context's profile while it is the active one.
    template <class Read>
    auto read(Read&& fn) -> tl::expected<typename std::invoke_result_t<Read&, db::SqliteConnection&>::value_type,
                                         AppError> {
        // The pool is fetched for each read instead of being kept, so a profile switch between two
        // reads gives an error rather than rows of the wrong profile. Database errors are wrapped
        // as AppError.
        auto repo = profile_repo(context_);
        if (!repo) return tl::unexpected(std::move(repo.error()));
        auto value = (*repo)->with_connection(fn);
        if (!value) return tl::unexpected(AppError(std::move(value.error())));
        return std::move(*value);
    }

    // Whether to stop before the next item. The refill loop does no network work,
    // so offline mode does not end it.
    bool should_stop(bool with_offline) {
        auto& state = engine_flags();
        // Cancelling the task counts as a user stop. Setting the shared flag, rather than just
        // returning true, also lets hand_over see it and refuse a follow-up.
        if (task_ && task_->is_cancelled()) state.user_stop = true;
        if (state.user_stop.load() || state.abort.load()) return true;
        return with_offline && offline::is_offline();
    }

    void library_changed() {
        // Two flags with different lives: the first is reset when an event is sent, the second
        // stays set for the caller, even when the pass later ends with an error.
        rescan_pending_ = true;
        library_changed_ = true;
    }

    void report_progress() {
        if (task_) task_->set_progress(done_, total_);
    }

    void maybe_announce_rescan() {
        if (!rescan_pending_) return;
        const std::int64_t now = clock::monotonic_ms();
        // Inside the gap the change stays pending, so several changed albums are merged into one
        // later event.
        if (now - last_rescan_event_ms_ < kRescanEventGapMs) return;
        context_.app.emit(kLibraryRescannedEvent, "null");
        last_rescan_event_ms_ = now;
        rescan_pending_ = false;
    }

    tl::expected<void, AppError> refill(const FillPolicy& fills) {
        auto ids = read([](db::SqliteConnection& conn) { return applied_album_ids(conn); });
        if (!ids) return tl::unexpected(std::move(ids.error()));
        for (const std::int64_t id : *ids) {
            // Leaves the loop without marking the pass cancelled. The stop flags stay set, so a
            // later phase marks it at its first item.
            if (should_stop(false)) break;
            auto filled = profile_write(
                context_, [&](db::SqliteConnection& conn) { return enrichment_store::refill_album(conn, id, fills); });
            if (!filled) return tl::unexpected(std::move(filled.error()));
            if (*filled) library_changed();
        }
        return {};
    }

    tl::expected<void, AppError> count_pending() {
        // Fixed once for the whole pass, so the counts and the later page queries use the same
        // limit for retrying old no-match decisions even when the pass runs for hours.
        cutoff_ms_ = clock::now_ms() - kNoMatchRetryMs;
        auto counts = read([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
            auto albums = count_pending_albums(conn, cutoff_ms_);
            if (!albums) return albums;
            auto artists = count_pending_artists(conn, cutoff_ms_);
            if (!artists) return artists;
            return *albums + *artists;
        });
        if (!counts) return tl::unexpected(std::move(counts.error()));
        // Covers are not in this total yet. With 30 albums and 12 artists it starts at 42, and 5
        // cover candidates later raise it to 47.
        total_ = static_cast<std::uint64_t>(*counts);
        report_progress();
        return {};
    }

    tl::expected<std::vector<PendingAlbum>, AppError> album_page() {
        return read([&](db::SqliteConnection& conn) -> tl::expected<std::vector<PendingAlbum>, DatabaseError> {
            auto ids = pending_album_page(conn, cutoff_ms_, album_cursor_);
            if (!ids) return tl::unexpected(ids.error());
            std::vector<PendingAlbum> page;
            for (const std::int64_t id : *ids) {
                auto album = load_pending_album(conn, id);
                if (!album) return tl::unexpected(album.error());
                // Deleted since its id was read: left out.
                if (*album) page.push_back(std::move(**album));
                else album_cursor_ = std::max(album_cursor_, id);
            }
            if (!ids->empty()) page_end_ = ids->back();
            return page;
        });
    }

    tl::expected<void, AppError> album_phase() {
        for (;;) {
            page_end_ = album_cursor_;
            auto page = album_page();
            if (!page) return tl::unexpected(std::move(page.error()));
            if (page->empty() && page_end_ == album_cursor_) return {};
            for (const auto& album : *page) {
                // Moved before the lookup, so an album that fails is not picked up again in this
                // pass.
                album_cursor_ = album.id;
                if (should_stop(true)) {
                    tally_.cancelled = true;
                    return {};
                }
                TaskHandle::set_detail_text(task_, album.title);
                // Read for each album. This also ends the pass with an error when the profile is
                // no longer active, before any request is sent for the album.
                auto fills = fill_options(context_);
                if (!fills) return tl::unexpected(std::move(fills.error()));
                auto looked = lookup_album(album, *fills, context_, clients_, artwork_);
                if (looked) {
                    // Any completed lookup, a no match included, shows that the service answers,
                    // so only failures in a row count: fail, succeed, fail leaves the streak at 1.
                    failure_streak_ = 0;
                    count(*looked);
                } else {
                    ++tally_.failed;
                    ++failure_streak_;
                    log::warn(kEngineLogTarget, "enrichment lookup failed",
                              {{"album_id", album.id}, {"err", looked.error().to_string()}});
                    // Returns without an error and without marking the pass cancelled; the streak
                    // keeps its value, which makes the cover and artist phases skip their work.
                    if (failure_streak_ >= kMaxFailureStreak) {
                        log::warn(kEngineLogTarget, "musicbrainz keeps failing; ending the pass");
                        return {};
                    }
                }
                ++done_;
                report_progress();
                context_.app.emit(kEnrichmentChangedEvent, "null");
                maybe_announce_rescan();
            }
            album_cursor_ = std::max(album_cursor_, page_end_);
        }
    }

    void count(const AlbumLookup& looked) {
        if (looked.status == DecisionStatus::Applied) ++tally_.applied;
        else if (looked.status == DecisionStatus::Review) ++tally_.review;
        else ++tally_.no_match;
        // Counted apart from the status: an applied album that also got a cover raises both
        // `applied` and `covers`.
        if (looked.cover_stored) ++tally_.covers;
        if (looked.library_changed) library_changed();
    }

    tl::expected<void, AppError> cover_phase() {
        auto fills = fill_options(context_);
        if (!fills) return tl::unexpected(std::move(fills.error()));
        // Checked after the switches are read, so a lost profile is reported as an error even when
        // there is nothing to do here.
        if (!fills->covers || tally_.cancelled || failure_streak_ >= kMaxFailureStreak) return {};
        auto candidates = read([](db::SqliteConnection& conn) { return cover_candidates(conn); });
        if (!candidates) return tl::unexpected(std::move(candidates.error()));
        total_ += candidates->size();
        for (const auto& candidate : *candidates) {
            if (should_stop(true)) {
                tally_.cancelled = true;
                return {};
            }
            auto stored = fill_album_cover(context_, clients_.cover_art, candidate.album_id, candidate.release_mbid,
                                           candidate.release_group_mbid, candidate.has_front_cover, artwork_);
            // A failed download is only logged. It leaves the failure streak alone, so trouble at
            // the cover archive does not keep the artist phase from running.
            if (!stored) {
                log::warn(kEngineLogTarget, "cover fetch failed",
                          {{"album_id", candidate.album_id}, {"err", stored.error().to_string()}});
            } else if (*stored) {
                ++tally_.covers;
                rescan_pending_ = true;
            }
            ++done_;
            report_progress();
        }
        return {};
    }

    tl::expected<void, AppError> artist_phase() {
        std::int64_t artist_cursor = 0;
        for (;;) {
            auto page = read(
                [&](db::SqliteConnection& conn) { return pending_artist_page(conn, cutoff_ms_, artist_cursor); });
            if (!page) return tl::unexpected(std::move(page.error()));
            if (page->empty()) return {};
            for (const auto& artist : *page) {
                // Advanced before the lookup, so a failed artist, for which nothing was written,
                // is not returned by the next page of this pass.
                artist_cursor = artist.id;
                if (should_stop(true)) {
                    tally_.cancelled = true;
                    return {};
                }
                TaskHandle::set_detail_text(task_, artist.name);
                // The streak is passed by reference and carries on from the albums: one album
                // failure at the end of that phase and a failed first artist make 2.
                auto step = lookup_artist(artist.id, artist.name, context_, clients_, failure_streak_, tally_.artists);
                if (!step) return tl::unexpected(std::move(step.error()));
                // Below the limit a failed artist still counts as done, so the progress can reach
                // its total.
                if (*step == ArtistStep::Failed && failure_streak_ >= kMaxFailureStreak) return {};
                ++done_;
                report_progress();
                context_.app.emit(kEnrichmentChangedEvent, "null");
            }
        }
    }

    // Borrowed from the caller of run_pass, as are the next two.
    const EngineContext& context_;
    const std::filesystem::path& artwork_;
    bool& library_changed_;
    EngineClients clients_;
    std::optional<TaskHandle> task_;
    PassTally tally_;
    // Shared by the album and artist phases and never reset between them.
    std::uint32_t failure_streak_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::int64_t cutoff_ms_ = 0;
    std::int64_t album_cursor_ = 0;
    std::int64_t page_end_ = 0;
    bool rescan_pending_ = false;
    std::int64_t last_rescan_event_ms_ = 0;
};

}  // namespace

tl::expected<PassTally, AppError> run_pass(const EngineContext& context, const std::filesystem::path& artwork_folder,
                                           bool& library_changed) {
    // Read before PassRun is built, so an inactive profile returns its error without a task being
    // started or a client made.
    auto fills = fill_options(context);
    if (!fills) return tl::unexpected(std::move(fills.error()));
    PassRun pass(context, artwork_folder, library_changed);
    return pass.run(*fills);
}

}  // namespace larkspin::enrichment::engine
