/*
 * Sends due queue rows to Last.fm and ListenBrainz and turns each answer into a change of the
 * queue. A phase reads its credentials before it loads rows, so without an account the queue is
 * not touched; it then passes the rows without an artist to delete_poisoned and sends the others
 * in turn. The act_on functions settle the row and return a Next that tells the loop whether to go
 * on. Failures of single requests are logged there and do not show in what a phase returns.
 */
#include "app/scrobbler/drain.hpp"

#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/enqueue.hpp"
#include "app/scrobbler/queue_store.hpp"
#include "app/scrobbler/service_configs.hpp"
#include "app/state/app_state.hpp"
#include "core/logging/log.hpp"
#include "core/metadata/lastfm_client.hpp"
#include "core/metadata/listenbrainz_client.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr std::string_view kDrainLogTarget = "larkspin_lib::scrobbler";

// Codes for which the row is given up instead of sent again. Any other code is retried: 11, for
// example, is not listed, so act_on_lastfm passes it to retry_later.
bool is_permanent_lastfm_code(std::int64_t code) {
    return code == 6 || code == 7 || code == 9 || code == 10 || code == 13;
}
// Has to stay in the list above too, because act_on_lastfm looks for it only after the code has
// proved permanent.
constexpr std::int64_t kInvalidSessionCode = 9;

// An absent track number or duration leaves the client's default in place. The play time is not
// part of the track; drain_lastfm passes it separately.
metadata::LastfmTrack lastfm_track_of(const ScrobbleItem& item) {
    metadata::LastfmTrack track;
    track.artist = item.artist;
    track.title = item.title;
    track.album = item.album;
    if (item.track_number) track.track_number = static_cast<std::uint32_t>(*item.track_number);
    if (item.duration_secs) track.duration_secs = static_cast<std::uint64_t>(*item.duration_secs);
    return track;
}

// The duration changes from seconds to milliseconds, so 215 becomes 215000, while listened_at
// stays in seconds.
metadata::ListenSubmission listen_of(const ScrobbleItem& item) {
    metadata::ListenSubmission listen;
    listen.artist_name = item.artist;
    listen.artist_names = item.artist_names;
    listen.track_name = item.title;
    listen.release_name = item.album;
    if (item.duration_secs) listen.duration_ms = *item.duration_secs * 1000;
    listen.tracknumber = item.track_number;
    listen.listened_at = item.played_at_secs;
    return listen;
}

// Counts up from the value loaded with the item: a row read with retry_count 2 is stored with 3.
// If that update fails, it is only logged and the pass goes on.
void retry_later(db::Pool& pool, const ScrobbleItem& item, std::string_view retry_message, const std::string& err) {
    log::warn(kDrainLogTarget, retry_message, {{"item_id", item.id}, {"err", err}});
    if (auto bumped = bump_retry(pool, item.id, item.retry_count + 1, err); !bumped)
        log::warn(kDrainLogTarget, "bump retry failed", {{"e", bumped.error().message}, {"item_id", item.id}});
}

// EndPhase leaves the loop over one provider's rows; tick still runs the other provider's phase.
enum class Next : std::uint8_t { Item, EndPhase };

// The order of the checks matters: Offline is handled before anything touches the row, so it costs
// no retry, and the code is looked at only for an Api error. What is left, such as an Api error
// with an unlisted code, is retried.
Next act_on_lastfm(const ScrobbleServices& services, db::Pool& pool, const ScrobbleItem& item,
                   const tl::expected<void, metadata::LastfmError>& sent) {
    if (sent) {
        log::info(kDrainLogTarget, "scrobbled", {{"item_id", item.id}, {"track_id", item.track_id}});
        // The play has already gone out, so a failed delete is logged and does not go through
        // retry_later.
        if (auto gone = delete_queued(pool, item.id); !gone)
            log::warn(kDrainLogTarget, "delete after scrobble failed", {{"e", gone.error().message}, {"item_id", item.id}});
        return Next::Item;
    }
    const auto& error = sent.error();
    // Offline mode switched on during the pass: nothing went out, the rest waits.
    if (error.kind == metadata::LastfmError::Kind::Offline) return Next::EndPhase;
    if (error.kind == metadata::LastfmError::Kind::Api && is_permanent_lastfm_code(error.code)) {
        log::warn(kDrainLogTarget, "permanent scrobble error, dropping",
                  {{"item_id", item.id}, {"code", error.code}, {"message", error.message}});
        (void)delete_queued(pool, item.id);
        // The other permanent codes cost only this row: code 6 deletes it and moves on. Code 9
        // deletes it too, but then drops the session and ends the phase, as the remaining rows
        // would be sent with the same session key.
        if (error.code != kInvalidSessionCode) return Next::Item;
        drop_lastfm_session(pool, services.announce);
        return Next::EndPhase;
    }
    retry_later(pool, item, "scrobble retry", error.display());
    return Next::Item;
}

Next act_on_listen(const ScrobbleServices& services, db::Pool& pool, const ScrobbleItem& item,
                   const integration::ListenbrainzCredentials& credentials,
                   const tl::expected<void, metadata::ListenbrainzError>& sent) {
    using Kind = metadata::ListenbrainzError::Kind;
    if (sent) {
        log::info(kDrainLogTarget, "listen submitted", {{"item_id", item.id}, {"track_id", item.track_id}});
        if (auto gone = delete_queued(pool, item.id); !gone)
            log::warn(kDrainLogTarget, "delete after listen failed", {{"e", gone.error().message}, {"item_id", item.id}});
        return Next::Item;
    }
    const auto& error = sent.error();
    if (error.kind == Kind::Offline) return Next::EndPhase;
    // The item is not deleted here by itself; it goes with the rest of the queue if the disconnect
    // succeeds.
    if (error.kind == Kind::TokenRejected) {
        log::warn(kDrainLogTarget, "ListenBrainz refused the token; dropping it and the queue");
        // Passes the token this request was sent with, not the one stored now, so a token entered
        // while the request ran keeps its row and its queue.
        if (auto forgot = integration::disconnect_listenbrainz(pool, *services.seal, credentials.token); !forgot)
            log::warn(kDrainLogTarget, "forget ListenBrainz failed", {{"e", forgot.error().message}});
        return Next::EndPhase;
    }
    // Concerns this listen alone, so the token stays and the next row is tried.
    if (error.kind == Kind::Refused) {
        log::warn(kDrainLogTarget, "listen refused, dropping", {{"item_id", item.id}, {"err", error.display()}});
        (void)delete_queued(pool, item.id);
        return Next::Item;
    }
    retry_later(pool, item, "listen retry", error.display());
    return Next::Item;
}

// Tests the callback first because calling an empty std::function throws; without one the pass is
// never asked to stop.
bool asked_to_stop(const ScrobbleServices& services) { return services.stopping && services.stopping(); }

}  // namespace

std::optional<std::string> drain_lastfm(const ScrobbleServices& services) {
    auto credentials = integration::read_lastfm_credentials(*services.state, *services.seal);
    if (!credentials) return "read credentials: " + credentials.error().to_string();
    // A missing account is no failure: it gives the same empty result as a finished pass.
    if (!*credentials) return std::nullopt;
    auto pool = services.state->profile_pool();
    if (!pool) return std::nullopt;
    auto due = load_due(**pool, kLastfm);
    if (!due) return "fetch: " + due.error().message;
    // Comes before the check for an empty list, so these rows are dealt with even when nothing is
    // left to send.
    delete_poisoned(**pool, due->without_artist);
    if (due->items.empty()) return std::nullopt;

    const metadata::LastfmClient client(integration::lastfm_config_for(*services.state));
    const auto& account = **credentials;
    for (const auto& item : due->items) {
        // Asked only between requests; one that is already under way runs to its end.
        if (asked_to_stop(services)) break;
        auto sent = client.scrobble(lastfm_track_of(item), item.played_at_secs, account.session_key, account.api_key,
                                    account.api_secret);
        if (act_on_lastfm(services, **pool, item, sent) == Next::EndPhase) break;
    }
    return std::nullopt;
}

// Fetches the pool before the credentials, the reverse of drain_lastfm, because this reader takes
// the profile's pool directly.
std::optional<std::string> drain_listenbrainz(const ScrobbleServices& services) {
    auto pool = services.state->profile_pool();
    if (!pool) return std::nullopt;
    auto credentials = integration::read_listenbrainz_credentials(**pool, *services.seal);
    if (!credentials) return "read credentials: " + credentials.error().to_string();
    if (!*credentials) return std::nullopt;
    auto due = load_due(**pool, kListenbrainz);
    if (!due) return "fetch: " + due.error().message;
    delete_poisoned(**pool, due->without_artist);
    if (due->items.empty()) return std::nullopt;

    const metadata::ListenbrainzClient client(integration::listenbrainz_config_for(*services.state));
    for (const auto& item : due->items) {
        if (asked_to_stop(services)) break;
        // Sends one listen per request, so that each answer belongs to exactly one row and
        // act_on_listen can settle it.
        auto sent = client.submit_listens((*credentials)->token, metadata::ListenType::Single, listen_of(item));
        if (act_on_listen(services, **pool, item, **credentials, sent) == Next::EndPhase) break;
    }
    return std::nullopt;
}

// Both phases run before either result is looked at, so unreadable Last.fm credentials do not hold
// back the listens.
std::optional<std::string> tick(const ScrobbleServices& services) {
    auto lastfm = drain_lastfm(services);
    auto listenbrainz = drain_listenbrainz(services);
    if (lastfm) return lastfm;
    return listenbrainz;
}

}  // namespace larkspin::scrobbler
