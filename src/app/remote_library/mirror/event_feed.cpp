/*
 * Reads one library's events page by page, applies each to the mirror, and stores the position
 * reached after every page before telling the server about it at the end. The position moves event
 * by event, past those that were handled and those that can never be applied, and stops before one
 * that failed for a passing reason. That choice rests on the error variant: a request error may be
 * permanent, a database error is not. The tally is shared by reference and belongs to the caller.
 */
#include "app/remote_library/mirror/event_feed.hpp"

#include "app/remote/json_body.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/projection_exec.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/mirror/catalogue_records.hpp"
#include "app/remote_library/mirror/mirror_rows.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote_library::mirror {

namespace {

constexpr std::string_view kFeedLogTarget = "larkspin::remote_library::events";
constexpr std::string_view kLibrariesPath = "/api/v2/libraries/";
constexpr std::string_view kTracksPath = "/api/v2/tracks/";
constexpr std::int64_t kEventPageSize = 500;
// With 500 events a page, one call handles at most 10,000 events; a later call takes up the rest
// from the stored position.
constexpr int kMostPagesPerRead = 20;

// An album without a stamp counts as stale, so the album pass fetches its songs again even if
// their number is unchanged.
constexpr std::string_view kAlbumChanged = "UPDATE remote_album SET mirrored_at = NULL WHERE remote_id = ?";
// Touches confirmed links whose verified hash differs from the event's. With a verified hash of
// "aa", an event carrying "bb" makes the link stale and one carrying "aa" leaves it. Links without
// a verified hash stay as they are, and a link already stale is not changed again when the event
// is replayed.
constexpr std::string_view kStaleLinks =
    "UPDATE remote_track_link\n"
    "SET status = 'stale'\n"
    "WHERE remote_track_id = ?\n"
    "AND status = 'confirmed'\n"
    "AND verified_full_hash IS NOT NULL\n"
    "AND verified_full_hash != ?";
// MAX keeps the stored position from moving back: 700 stays 700 when 650 is written. COALESCE lets
// a library with no position yet take its first one, since MAX with a NULL would give NULL.
constexpr std::string_view kRaisePosition =
    "UPDATE remote_library\n"
    "SET events_cursor = MAX(COALESCE(events_cursor, 0), ?)\n"
    "WHERE remote_id = ?";

struct FeedAck {
    std::string device_id;
    std::int64_t cursor = 0;
};
constexpr auto describe(wire::Tag<FeedAck>) {
    return wire::record<FeedAck>("FeedAck", wire::field("device_id", &FeedAck::device_id),
                                 wire::field("cursor", &FeedAck::cursor));
}

// How one event ended: handled (position moves past it), or a failure that is
// either permanent (passed over) or passing (the read stops before it).
using EventOutcome = tl::expected<void, std::variant<remote::RemoteRequestError, AppError>>;

std::string failure_text(const std::variant<remote::RemoteRequestError, AppError>& cause) {
    if (const auto* remote = std::get_if<remote::RemoteRequestError>(&cause)) return remote->text();
    return std::get<AppError>(cause).to_string();
}

// A database error is not permanent, so it stops the read and the event is tried again next time.
bool is_permanent(const std::variant<remote::RemoteRequestError, AppError>& cause) {
    const auto* remote = std::get_if<remote::RemoteRequestError>(&cause);
    return remote && remote->kind == remote::RemoteErrorKind::Permanent;
}

EventOutcome db_failure(AppError error) { return tl::unexpected(std::variant<remote::RemoteRequestError, AppError>(std::move(error))); }

// Marks links to the track's old content stale, then fetches the track and caches it. The links
// change first and stay changed if the fetch fails; the event is then repeated or skipped
// according to the kind of failure.
EventOutcome apply_track_upsert(const remote::RemoteClient& client, db::Pool& pool, const LibraryEvent& event,
                                FeedTally& tally) {
    // Without a hash in the payload there is nothing to compare, so the links are left alone. The
    // block also ends the connection's scope before the server request, so none is held while
    // waiting for the answer.
    if (const auto* full_hash = event.payload["full_hash"].if_string()) {
        auto conn = pool.acquire();
        if (!conn) return db_failure(AppError(conn.error()));
        if (auto done = remote::projection::run_statement(**conn, kStaleLinks, event.entity_id, *full_hash); !done)
            return db_failure(done.error());
        // Counts the event once, however many links it turned stale.
        if ((*conn)->changes() > 0) ++tally.unlinked;
    }
    const auto segment = remote::client::encode_path_segment(event.entity_id);
    if (!segment) return tl::unexpected(remote::RemoteRequestError::refused(std::string(remote::kUnusableIdentifier)));
    auto song = client.fetch_json<remote::SongItem>(client.request("GET", std::string(kTracksPath) + *segment));
    if (!song) return tl::unexpected(std::move(song.error()));
    auto conn = pool.acquire();
    if (!conn) return db_failure(AppError(conn.error()));
    if (auto done = remote::projection::cache_song(**conn, *song); !done) return db_failure(done.error());
    ++tally.applied;
    return {};
}

// Applies one event by its type and action. Success tells the caller to move the position past it.
EventOutcome apply_event(const remote::RemoteClient& client, db::Pool& pool, const LibraryEvent& event,
                         FeedTally& tally) {
    // Both ids must be known to recognise this device's own change; if either is missing, the
    // event is applied like one from elsewhere.
    if (event.origin_device_id && client.device_id() && *event.origin_device_id == *client.device_id()) {
        ++tally.own;
        return {};
    }
    if (event.entity_type == "album") {
        auto conn = pool.acquire();
        if (!conn) return db_failure(AppError(conn.error()));
        if (auto done = remote::projection::run_statement(**conn, kAlbumChanged, event.entity_id); !done)
            return db_failure(done.error());
    } else if (event.entity_type == "track" && event.action == "upsert") {
        // Returns directly because the upsert counts itself as applied; falling through would
        // count it twice.
        return apply_track_upsert(client, pool, event, tally);
    } else if (event.entity_type == "track" && event.action == "delete") {
        auto conn = pool.acquire();
        if (!conn) return db_failure(AppError(conn.error()));
        if (auto gone = take_out_of_catalogue(**conn, event.entity_id); !gone) return db_failure(gone.error());
    }
    // Events whose type or action has no branch above arrive here too: they change nothing and the
    // position moves past them.
    ++tally.applied;
    return {};
}

// Applies the page's events in order; false when one stopped the read.
bool apply_page_events(const remote::RemoteClient& client, db::Pool& pool, std::string_view library_id,
                       const EventPage& page, FeedTally& tally, std::int64_t& position) {
    // Take events 11, 12 and 13, where 12 fails. If the failure is permanent, the position becomes
    // 12 and the loop goes on to 13. If it is passing, the position stays at 11 and 13 is left
    // alone, so that the next read begins with 12 and the order is kept.
    for (const auto& event : page.events) {
        auto outcome = apply_event(client, pool, event, tally);
        if (outcome) {
            position = event.cursor;
            continue;
        }
        const std::string why = failure_text(outcome.error());
        if (is_permanent(outcome.error())) {
            log::warn(kFeedLogTarget, "skipping a feed event that can never be applied",
                      {{"library", library_id}, {"cursor", event.cursor}, {"failure", why}});
            ++tally.skipped;
            position = event.cursor;
            continue;
        }
        log::debug(kFeedLogTarget, "stopping a feed pass on the event that failed",
                   {{"library", library_id}, {"cursor", event.cursor}, {"error", why}});
        return false;
    }
    return true;
}

// Best effort: the stored position governs the next read, so a failed acknowledgement is just
// logged. A client without a device id sends none.
void acknowledge_feed(const remote::RemoteClient& client, const std::string& segment, std::string_view library_id,
                      std::int64_t position) {
    if (!client.device_id()) return;
    auto request = client.request("PUT", std::string(kLibrariesPath) + segment + "/events/ack");
    remote::set_json_body(request, wire::to_json(FeedAck{*client.device_id(), position}));
    if (auto sent = client.send_empty(std::move(request)); !sent)
        log::debug(kFeedLogTarget, "could not acknowledge a feed",
                   {{"library", library_id}, {"cursor", position}, {"failure", sent.error().text()}});
}

}  // namespace

// Null for a database failure; otherwise a pointer into this object, valid as long as it lives, to
// a code that may itself be empty.
const std::optional<std::string>* FeedFailure::server_code() const {
    const auto* remote = std::get_if<remote::RemoteRequestError>(&cause);
    return remote ? &remote->code : nullptr;
}

std::string FeedFailure::text() const { return failure_text(cause); }

}  // namespace larkspin::remote_library::mirror

namespace larkspin::remote::events {

using remote_library::mirror::FeedFailure;
using remote_library::mirror::FeedTally;

tl::expected<void, FeedFailure> apply_feed(const RemoteClient& client, db::Pool& pool, std::string_view library_id,
                                           FeedTally& tally, std::int64_t cursor) {
    using namespace remote_library::mirror;
    const auto segment = remote::client::encode_path_segment(library_id);
    if (!segment)
        return tl::unexpected(FeedFailure{remote::RemoteRequestError::refused(std::string(remote::kUnusableIdentifier))});
    std::int64_t position = cursor;
    for (int pages = 1;; ++pages) {
        const std::string path = std::string(kLibrariesPath) + *segment + "/events?after=" + std::to_string(position) +
                                 "&limit=" + std::to_string(kEventPageSize);
        auto page = client.fetch_json<EventPage>(client.request("GET", path));
        if (!page) return tl::unexpected(FeedFailure{std::move(page.error())});
        // Nothing new to store, but the position reached so far is still acknowledged below.
        if (page->events.empty()) break;
        const bool whole = apply_page_events(client, pool, library_id, *page, tally, position);
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(FeedFailure{AppError(conn.error())});
        // Runs even when the page stopped partway, so the events handled before the failure are
        // not read again.
        if (auto done = remote::projection::run_statement(**conn, kRaisePosition, position, library_id); !done)
            return tl::unexpected(FeedFailure{done.error()});
        // Ends on a stopped page, on the server's last page, or on the twentieth page.
        if (!whole || !page->has_more || pages >= kMostPagesPerRead) break;
    }
    // Comes after the position was stored; an error return above skips it, so the server is not
    // told of progress the mirror failed to record. If the first page was empty, this sends the
    // starting cursor.
    acknowledge_feed(client, *segment, library_id, position);
    return {};
}

}  // namespace larkspin::remote::events
