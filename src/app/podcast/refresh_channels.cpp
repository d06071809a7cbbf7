/*
 * Fetches podcast feeds and writes what they hold into the profile's database, one channel after
 * another. A refresh reads its target rows first, then for each one fetches and parses the feed,
 * records a move, writes channel and episodes, and last sees to the picture. The database lease is
 * taken afresh around the writes and is not held during a fetch, so each new lease can find that
 * the profile has changed. Errors of a single feed are stored on its channel and the run goes on,
 * while being offline, disabled or in another profile ends the run with the counts reached so far.
 */
#include "app/podcast/refresh_channels.hpp"

#include <span>
#include <utility>

#include "app/db/busy_retry.hpp"
#include "app/podcast/store.hpp"
#include "app/scan/scan_wait.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/artwork/store.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/media/sniff.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/feed/feed_parse.hpp"

namespace larkspin::podcast::refresh {

namespace {

constexpr std::string_view kRefreshLog = "larkspin::podcast";

// A view, not a copy: the body must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& body) {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

// The validators come from the same answer as the parsed feed. Stored together, they make a later
// "not modified" refer to exactly the content that was written.
store::ChannelFields fields_of(const FeedUpdate::Modified& update) {
    const feed::ParsedFeed& f = update.feed;
    return store::ChannelFields{f.title,    f.description, f.author,      f.language,
                                f.site_url, f.image_url,   update.etag, update.last_modified};
}

// The announced new home, tried once; any trouble keeps what was fetched first.
tl::expected<void, PodcastError> follow_announced(const RefreshContext& context, bool public_only,
                                                  FeedUpdate::Modified& update) {
    // The caller must have checked that new_feed_url is set. The setting is asked again because
    // the first fetch may have taken long enough for it to change.
    if (auto on = require_enabled(context); !on) return tl::unexpected(on.error());
    auto target = redirect_target(update.address, *update.feed.new_feed_url);
    if (!target) {
        log::debug(kRefreshLog, "podcast feed announced an address that is refused");
        return {};
    }
    // A feed that announces the address it was just read from needs no second fetch.
    if (*target == update.address) return {};
    // Empty validators ask for a full body, as the stored ones belong to the other address. The
    // public-only rule still follows the address first asked for, not the announced one.
    auto fetched = context.fetcher->fetch_feed(*target, {}, public_only);
    if (!fetched) {
        // Offline is the one fetch error passed on, because it ends the whole run. A refused or
        // failing new address must not cost the feed already in hand.
        if (std::holds_alternative<FetchOffline>(fetched.error())) return tl::unexpected(PodcastError(PodcastError::Offline{}));
        log::debug(kRefreshLog, "podcast feed announced an address that did not answer",
                   {{"code", std::get<FetchFailure>(fetched.error()).code()}});
        return {};
    }
    if (!fetched->feed) return {};
    const FetchedFeed& hop = *fetched->feed;
    std::string address = hop.moved_to.value_or(*target);
    auto parsed = parse_off_thread(hop.body, address);
    if (!parsed) return {};
    // Address, feed and validators are replaced together, and only after the new body has parsed.
    // An address announced by this second feed is not followed in turn.
    update = FeedUpdate::Modified{std::move(address), std::move(*parsed), hop.etag, hop.last_modified};
    return {};
}

// The picture fetch comes after the writes; a profile switch must not wait for it.
void release_lease(LeasedPool& repo) { [[maybe_unused]] const LeasedPool done = std::move(repo); }

// The write may run more than once, so it must be repeatable: it should take its time stamps
// inside and not move its captures away.
template <class Write>
auto retried(Write&& write) {
    return db_busy::retry_busy(std::forward<Write>(write));
}

}  // namespace

tl::expected<feed::ParsedFeed, PodcastError> parse_off_thread(const std::string& body, const std::string& address) {
    // The parse runs as a blocking task; one that throws did not complete.
    auto joined = base::run_blocking_task([&] { return feed::parse_feed(bytes_of(body), address); });
    // Two results are nested here: the outer one tells whether the task completed, the inner one
    // whether the body was a feed.
    if (!joined) return tl::unexpected(PodcastError(AppError::other("feed parse join: " + joined.error())));
    auto& parsed = *joined;
    if (!parsed) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::InvalidFeed));
    return std::move(*parsed);
}

std::optional<std::string> store_artwork(std::span<const std::uint8_t> image, const std::filesystem::path& artwork_dir,
                                         std::int64_t channel_id) {
    // The bytes are checked before anything reaches the disk, so an error page served in place of
    // a picture is not stored.
    if (!media::image_dimensions(image)) {
        log::debug(kRefreshLog, "podcast artwork refused: not a usable image", {{"channel_id", channel_id}});
        return std::nullopt;
    }
    return artwork::metadata::store_artwork_bytes(image, artwork_dir, false);
}

void wait_for_library_scans(const RefreshContext& context) {
    scan::wait_for_library_scans([&] { return cancelled(context); });
}

tl::expected<FeedUpdate, PodcastError> fetch_and_parse(const RefreshContext& context, const std::string& address,
                                                       const FeedValidators& validators) {
    // Decided once from the address asked for, and kept for the announced address too: a public
    // feed may lead only to public addresses, while a feed on a local network is not held to that.
    const bool public_only = podcast_link::is_public_http_url(address);
    auto fetched = context.fetcher->fetch_feed(address, validators, public_only);
    if (!fetched) return tl::unexpected(PodcastError::from_fetch(fetched.error()));
    std::string now_at = fetched->moved_to.value_or(address);
    // An unmodified answer still carries the address the fetch ended at, so a move is recorded
    // even when there is no new body.
    if (!fetched->feed) return FeedUpdate{FeedUpdate::NotModified{std::move(now_at)}};
    auto parsed = parse_off_thread(fetched->feed->body, now_at);
    if (!parsed) return tl::unexpected(parsed.error());
    FeedUpdate::Modified update{std::move(now_at), std::move(*parsed), fetched->feed->etag,
                                fetched->feed->last_modified};
    if (update.feed.new_feed_url)
        if (auto hop = follow_announced(context, public_only, update); !hop) return tl::unexpected(hop.error());
    return FeedUpdate{std::move(update)};
}

std::optional<std::string> keep_artwork_hash(const std::optional<std::string>& stored_hash,
                                             const std::optional<std::string>& new_image,
                                             const std::optional<std::string>& stored_image) {
    // Two absent addresses count as equal. When the address changes from one picture to another
    // the result is empty, which makes fetch_artwork download the new one.
    return new_image == stored_image ? stored_hash : std::nullopt;
}

void fetch_artwork(const RefreshContext& context, std::int64_t channel_id, const std::optional<std::string>& image_url,
                   const std::optional<std::string>& known_hash, const std::string& feed_address) {
    if (!image_url) return;
    const auto image = podcast_link::parse(*image_url);
    if (!image) return;
    // A known hash alone is not enough: if its file is missing from the artwork folder, the
    // picture is fetched again.
    if (known_hash && artwork::existing_jpg_path(context.artwork_dir, *known_hash)) return;
    if (!require_enabled(context)) return;
    // The limit to public addresses follows from where the feed lives, not from the picture's own
    // address.
    auto bytes = context.fetcher->fetch_document(*image, kArtworkByteLimit, podcast_link::is_public_http_url(feed_address));
    if (!bytes) {
        if (const auto* f = std::get_if<FetchFailure>(&bytes.error()))
            log::debug(kRefreshLog, "podcast artwork not fetched", {{"channel_id", channel_id}, {"code", f->code()}});
        return;
    }
    // The check and the write run as a blocking task; one that does not complete stores nothing.
    auto stored = base::run_blocking_task([&] { return store_artwork(bytes_of(*bytes), context.artwork_dir, channel_id); });
    if (!stored || !*stored) return;
    const std::string& hash = **stored;
    // The file is written before its hash is recorded, so the row does not name a picture that was
    // never stored. If the profile has changed meanwhile, the file stays and no row is touched.
    auto repo = podcast_repo(*context.state, context.profile_id);
    if (!repo) return;
    auto recorded = retried([&] { return store::set_artwork_hash(**repo, channel_id, hash); });
    if (!recorded)
        log::warn(kRefreshLog, "podcast artwork not recorded", {{"channel_id", channel_id}, {"err", recorded.error().message}});
}

tl::expected<ChannelOutcome, PodcastError> refresh_channel(const RefreshContext& context,
                                                           const store::PodcastChannelRow& row) {
    if (auto on = require_enabled(context); !on) return tl::unexpected(on.error());
    const auto stored = podcast_link::parse(row.feed_url);
    // An unusable stored address counts as a fetch failure, so refresh_channels records its code
    // on the channel and carries on.
    if (!stored) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::AddressRefused));
    auto update = fetch_and_parse(context, *stored, FeedValidators{row.etag, row.last_modified});
    if (!update) return tl::unexpected(update.error());
    // Taken only after the network work; a profile switched in the meantime shows up here as an
    // error, before anything is written.
    auto repo = podcast_repo(*context.state, context.profile_id);
    if (!repo) return tl::unexpected(repo.error());

    const std::string& now_at = update->address();
    std::string address = *stored;
    if (now_at != *stored) {
        // The move is written on its own, ahead of the content. If the content write fails
        // afterwards, the new address stays recorded.
        auto moved = retried(
            [&] { return store::move_feed(**repo, row.id, keys::feed_key(now_at), now_at, clock::now_ms()); });
        if (!moved) return tl::unexpected(PodcastError(std::move(moved.error())));
        log::info(kRefreshLog, "podcast feed has moved", {{"channel_id", row.id}, {"moved", *moved > 0}});
        if (*moved > 0) address = now_at;
    }

    const FeedUpdate::Modified* modified = update->modified();
    // Content is stored only when the channel's address is the one it came from. Say the row holds
    // A and the fetch ended at B: one moved row makes the address B and the feed is written,
    // whereas no moved row leaves it at A, so the body is dropped and only the refresh time is
    // marked below.
    if (address == now_at && modified) {
        const feed::ParsedFeed& parsed = modified->feed;
        // Each attempt begins its own transaction and reads the clock anew, so a retry starts from
        // nothing. Channel and episodes are committed together; an error in either returns before
        // the commit.
        auto written = retried([&]() -> tl::expected<std::int64_t, DatabaseError> {
            auto tx = db::Transaction::begin(**repo);
            if (!tx) return tl::unexpected(tx.error());
            const std::int64_t now = clock::now_ms();
            auto changed = store::update_channel_metadata(**tx, row.id, fields_of(*modified), now, now);
            if (!changed) return changed;
            // No changed row means that the channel was deleted while its feed was being fetched.
            // Its episodes are then left out and the outcome is Gone.
            if (*changed > 0)
                if (auto eps = store::upsert_episodes(**tx, row.id, parsed.items, now); !eps)
                    return tl::unexpected(eps.error());
            if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
            return *changed;
        });
        if (!written) return tl::unexpected(PodcastError(std::move(written.error())));
        if (*written == 0) return ChannelOutcome::Gone;
        release_lease(*repo);
        // The hash comparison uses the row as read before the refresh, since the database already
        // holds the new picture address.
        fetch_artwork(context, row.id, parsed.image_url, keep_artwork_hash(row.artwork_hash, parsed.image_url, row.image_url),
                      address);
        return ChannelOutcome::Refreshed;
    }
    auto marked = retried([&] { return store::mark_refreshed(**repo, row.id, clock::now_ms()); });
    if (!marked) return tl::unexpected(PodcastError(std::move(marked.error())));
    release_lease(*repo);
    // Even an unchanged feed passes through here, so a picture that failed earlier or has lost its
    // file gets another try.
    fetch_artwork(context, row.id, row.image_url, row.artwork_hash, address);
    return ChannelOutcome::Unchanged;
}

tl::expected<PodcastRefreshResult, PodcastError> refresh_channels(const RefreshContext& context,
                                                            std::optional<std::int64_t> channel_id) {
    PodcastRefreshResult summary;
    std::vector<store::PodcastChannelRow> targets;
    {
        // The lease is dropped before the first fetch, so a profile switch never waits on a feed.
        auto repo = podcast_repo(*context.state, context.profile_id);
        if (!repo) return tl::unexpected(repo.error());
        auto enabled = store::podcasts_enabled(**repo);
        if (!enabled) return tl::unexpected(PodcastError(std::move(enabled.error())));
        if (!*enabled) {
            summary.outcome = PodcastRefreshOutcome::Disabled;
            return summary;
        }
        if (channel_id) {
            auto one = store::channel_for_refresh(**repo, *channel_id);
            if (!one) return tl::unexpected(PodcastError(std::move(one.error())));
            // An id that matches no channel leaves the list empty, and the run ends normally with
            // all counts at zero.
            if (*one) targets.push_back(std::move(**one));
        } else {
            auto all = store::channels_to_refresh(**repo);
            if (!all) return tl::unexpected(PodcastError(std::move(all.error())));
            targets = std::move(*all);
        }
    }

    const auto total = static_cast<std::uint64_t>(targets.size());
    if (context.task != nullptr) context.task->set_progress(0, total);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Waited for before each channel, not just once, because a scan may begin between two
        // feeds. The wait also ends on cancellation, so the test for that must follow it.
        wait_for_library_scans(context);
        if (cancelled(context)) {
            summary.outcome = PodcastRefreshOutcome::Cancelled;
            return summary;
        }
        const auto& row = targets[i];
        auto outcome = refresh_channel(context, row);
        // A Gone channel adds to no count and sends no update, but still moves the progress on.
        if (outcome) {
            if (*outcome == ChannelOutcome::Refreshed) {
                ++summary.refreshed;
                emit_updated(context.app, row.id);
            } else if (*outcome == ChannelOutcome::Unchanged) {
                ++summary.unchanged;
            }
        } else if (const auto* fetch = outcome.error().as<PodcastError::Fetch>()) {
            ++summary.failed;
            const std::string code = fetch->failure.code();
            log::info(kRefreshLog, "podcast refresh failed", {{"channel_id", row.id}, {"code", code}});
            // The failure code is written under a fresh lease, as refresh_channel has given up its
            // own. No lease here means the run's profile is no longer available, so the remaining
            // channels are not tried.
            auto failed_repo = podcast_repo(*context.state, context.profile_id);
            if (!failed_repo) {
                summary.outcome = PodcastRefreshOutcome::ProfileChanged;
                return summary;
            }
            auto recorded = retried([&] { return store::set_last_error(**failed_repo, row.id, code); });
            if (!recorded) return tl::unexpected(PodcastError(std::move(recorded.error())));
            emit_updated(context.app, row.id);
        } else if (outcome.error().as<PodcastError::Offline>()) {
            summary.outcome = PodcastRefreshOutcome::Offline;
            return summary;
        } else if (outcome.error().as<PodcastError::Disabled>()) {
            summary.outcome = PodcastRefreshOutcome::Disabled;
            return summary;
        } else if (outcome.error().as<PodcastError::ProfileChanged>()) {
            summary.outcome = PodcastRefreshOutcome::ProfileChanged;
            return summary;
        } else {
            // Any other error, such as a failed database write, is returned in place of the
            // summary, and the counts are lost with it.
            return tl::unexpected(outcome.error());
        }
        // Reached by failed channels as well, so three channels with one failure still go from 0
        // to 3 of 3.
        if (context.task != nullptr) context.task->set_progress(i + 1, total);
    }
    return summary;
}

}  // namespace larkspin::podcast::refresh
