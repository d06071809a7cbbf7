/*
 * Adds feeds to a profile, one by address or many from an outline. Subscribing looks for the
 * channel, fetches and parses the feed with no database held, looks again under the address the
 * fetch ended at, then writes channel and episodes in one transaction and gets the picture last.
 * The import runs the same steps for one entry after another and sorts the errors into those of a
 * single feed and those that end the run.
 */
#include "app/podcast/subscribe_feeds.hpp"

#include <utility>

#include "app/db/busy_retry.hpp"
#include "app/podcast/refresh_channels.hpp"
#include "app/podcast/store.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/clock.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "core/podcast/feed/feed_link.hpp"

namespace larkspin::podcast::refresh {

namespace {

constexpr std::string_view kSubscribeLog = "larkspin::podcast";

// Gives the channel with already set to true, or none when the feed still has to be fetched. The
// pool is released on return, so nothing is held during the fetch.
tl::expected<std::optional<Subscribed>, PodcastError> followed_already(const RefreshContext& context,
                                                                       const std::string& key) {
    auto repo = podcast_repo(*context.state, context.profile_id);
    if (!repo) return tl::unexpected(repo.error());
    auto found = store::channel_by_key(**repo, key);
    if (!found) return tl::unexpected(PodcastError(std::move(found.error())));
    // A row without a feed address counts as not followed, which lets the later upsert work on
    // that same key.
    if (*found && (*found)->has_feed_address) return Subscribed{(*found)->id, true};
    return std::optional<Subscribed>{};
}

}  // namespace

tl::expected<Subscribed, PodcastError> subscribe(const RefreshContext& context, std::string_view address_text) {
    if (auto on = require_enabled(context); !on) return tl::unexpected(on.error());
    const auto address = podcast_link::parse(address_text);
    if (!address) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::AddressRefused));
    auto before = followed_already(context, keys::feed_key(*address));
    if (!before) return tl::unexpected(before.error());
    if (*before) return **before;

    auto update = fetch_and_parse(context, *address, {});
    if (!update) return tl::unexpected(update.error());
    const FeedUpdate::Modified* fetched = update->modified();
    // A first fetch must bring a feed; an answer of "not modified" leaves nothing to store.
    if (!fetched) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::InvalidFeed));
    // The fetch may end at another address than the one given. If A leads to B and B is already
    // followed, the second look returns B's channel and nothing is written.
    const std::string key = keys::feed_key(fetched->address);
    auto moved_onto = followed_already(context, key);
    if (!moved_onto) return tl::unexpected(moved_onto.error());
    if (*moved_onto) return **moved_onto;

    auto repo = podcast_repo(*context.state, context.profile_id);
    if (!repo) return tl::unexpected(repo.error());
    const feed::ParsedFeed& parsed = fetched->feed;
    const store::ChannelFields fields{parsed.title,    parsed.description, parsed.author,  parsed.language,
                                      parsed.site_url, parsed.image_url,   fetched->etag, fetched->last_modified};
    // The whole transaction is inside the retry, so a busy database starts it over with a fresh
    // transaction and a fresh time, never with half of the earlier attempt.
    auto id = db_busy::retry_busy([&]() -> tl::expected<std::int64_t, DatabaseError> {
        auto tx = write_lock::begin_write(**repo, "profile_setting");
        if (!tx) return tl::unexpected(tx.error());
        const std::int64_t now = clock::now_ms();
        auto channel = store::upsert_channel(**tx, key, fetched->address, fields, now, now, now);
        // An error here or in the episodes returns before the commit, so a channel is not stored
        // without its episodes.
        if (!channel) return channel;
        if (auto eps = store::upsert_episodes(**tx, *channel, parsed.items, now); !eps)
            return tl::unexpected(eps.error());
        if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
        return *channel;
    });
    if (!id) return tl::unexpected(PodcastError(std::move(id.error())));
    {
        // The picture fetch must not hold up a profile switch.
        [[maybe_unused]] const LeasedPool done = std::move(*repo);
    }
    // Runs after the commit since it needs the channel id. No result is looked at: the
    // subscription stands even if there is no picture.
    fetch_artwork(context, *id, parsed.image_url, std::nullopt, fetched->address);
    return Subscribed{*id, false};
}

// The summary keeps what was done before an early end: stopped after 4 of 10 entries, total is 10
// while added, already and failed add up to 4.
tl::expected<OpmlImportResult, PodcastError> import_feeds(const RefreshContext& context,
                                                       const std::vector<OutlineEntry>& entries) {
    if (auto on = require_enabled(context); !on) return tl::unexpected(on.error());
    OpmlImportResult summary;
    summary.total = static_cast<std::uint32_t>(entries.size());
    const auto total = static_cast<std::uint64_t>(entries.size());
    if (context.task != nullptr) context.task->set_progress(0, total);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OutlineEntry& entry = entries[i];
        // Waiting comes before the cancel check, so a cancel made during the wait is seen before
        // the next feed is fetched.
        wait_for_library_scans(context);
        if (cancelled(context)) {
            summary.outcome = PodcastRefreshOutcome::Cancelled;
            return summary;
        }
        const auto address = podcast_link::parse(entry.address);
        // Entries of a list must also be public http addresses, a test that subscribe does not
        // make itself. A refused entry is noted and the run goes on.
        if (!address || !podcast_link::is_public_http_url(*address)) {
            summary.failed.push_back(OpmlImportFailure{entry.title, "address_refused"});
        } else if (auto done = subscribe(context, *address)) {
            if (done->already) {
                // A feed listed twice lands here the second time, because the first pass has
                // stored it.
                ++summary.already;
            } else {
                ++summary.added;
                emit_updated(context.app, done->channel_id);
            }
        } else if (const auto* fetch = done.error().as<PodcastError::Fetch>()) {
            const std::string code = fetch->failure.code();
            log::info(kSubscribeLog, "podcast import: one feed refused", {{"code", code}});
            summary.failed.push_back(OpmlImportFailure{entry.title, code});
        } else if (done.error().as<PodcastError::Disabled>()) {
            // Disabled, offline and a changed profile would stop each remaining feed too, so the
            // run ends with its partial summary.
            summary.outcome = PodcastRefreshOutcome::Disabled;
            return summary;
        } else if (done.error().as<PodcastError::Offline>()) {
            summary.outcome = PodcastRefreshOutcome::Offline;
            return summary;
        } else if (done.error().as<PodcastError::ProfileChanged>()) {
            summary.outcome = PodcastRefreshOutcome::ProfileChanged;
            return summary;
        } else {
            // What is left, such as a database error, fails the whole import and the summary is
            // dropped; feeds already added stay stored.
            return tl::unexpected(done.error());
        }
        // Refused entries count as progress too, so a full run ends at total.
        if (context.task != nullptr) context.task->set_progress(i + 1, total);
    }
    return summary;
}

}  // namespace larkspin::podcast::refresh
