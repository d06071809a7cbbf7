// The podcast library of the active profile as the interface browses and feeds
// it: channels and episodes, subscribing and unsubscribing, refreshing, and the
// OPML import and export.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/shell.hpp"
#include "app/commands/podcast/podcast_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/download_worker.hpp"
#include "app/podcast/opml_file.hpp"
#include "app/podcast/refresh_pass.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/subscribe_feeds.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/state/app_state.hpp"
#include "app/storage/pending_exports.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/atomic_write.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using podcast::PodcastError;
using podcast::store::PodcastChannelDto;

// Turns library requests into calls on the active profile's podcast store, the refresh code and
// the OPML reader and writer, and turns their separate error types into AppError. Channels pass
// through channel_record before they reach the interface. Subscribing builds a CommandPass that
// ties one fetcher and one profile id together for the whole command, while refreshing and
// importing hand the app and state to a scheduled pass. Subscribing and unsubscribing send the
// update notice from here, after the store has changed.
constexpr std::int64_t kPodcastEpisodePage = 500;

AppError app_error(const PodcastError& e) { return e.into_app_error(); }

// Prepares a stored channel for the interface. The record is taken by value, so the caller's row
// stays as it was.
PodcastChannelDto channel_record(PodcastChannelDto c, const std::filesystem::path& artwork_dir) {
    // JSON has no number for NaN or infinity, so such a stored speed is sent as absent. A speed of
    // 1.5 passes unchanged.
    if (c.playback_speed && !std::isfinite(*c.playback_speed)) c.playback_speed.reset();
    // The path is worked out from the hash at the time of the call, in the folder given; a channel
    // without a hash keeps the path it came with.
    if (c.artwork_hash) c.artwork_path = artwork::existing_jpg_path(artwork_dir, *c.artwork_hash);
    return c;
}

tl::expected<std::vector<PodcastChannelDto>, AppError> podcast_list_channels(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto rows = podcast::store::list_channels(**pool);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    std::vector<PodcastChannelDto> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) out.push_back(channel_record(row, state->paths().metadata_artwork_dir()));
    return out;
}

tl::expected<std::vector<podcast::store::PodcastEpisodeDto>, AppError> podcast_list_episodes(
    std::shared_ptr<AppState> state, std::int64_t channel_id, std::optional<std::int64_t> limit,
    std::optional<std::int64_t> offset) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The page size is also the upper limit. No limit gives 500, 2000 gives 500, and 0 or -3 gives
    // 1, so the store never gets a zero or negative count.
    const std::int64_t page = limit ? std::clamp<std::int64_t>(*limit, 1, kPodcastEpisodePage) : kPodcastEpisodePage;
    // An absent or negative offset starts at the first episode: -5 becomes 0, while 40 stays 40.
    const std::int64_t from = offset && *offset > 0 ? *offset : 0;
    auto rows = podcast::store::list_episodes(**pool, channel_id, page, from);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

tl::expected<podcast::store::PodcastEpisodeDto, AppError> podcast_get_episode(std::shared_ptr<AppState> state,
                                                                           std::int64_t episode_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto row = podcast::store::episode_summary(**pool, episode_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    // The query succeeded but found no such episode, which is told apart from a database error.
    if (!*row) return tl::unexpected(app_error(PodcastError(PodcastError::EpisodeGone{})));
    return std::move(**row);
}

// A refresh context of the active profile for one command.
struct CommandPass {
    // The context holds a pointer to this fetcher. The pair therefore must not be moved once it is
    // joined, and the fetcher is declared first so that it is destroyed after the context.
    podcast::PodcastFetcher fetcher;
    podcast::RefreshContext context;
};

// Builds the pass on the heap so that the fetcher keeps its address when the pass is returned. The
// app is dereferenced here and must not be null. The active profile is read once and its id stays
// fixed for the whole command.
tl::expected<std::unique_ptr<CommandPass>, AppError> command_pass(const std::shared_ptr<framework::AppHandle>& app,
                                                                  const std::shared_ptr<AppState>& state) {
    auto id = state->active_profile_id();
    if (!id) return tl::unexpected(std::move(id.error()));
    auto fetcher = podcast::PodcastFetcher::create();
    if (!fetcher) return tl::unexpected(app_error(fetcher.error()));
    // Starts with an empty context, because the fetcher's final address is known only once it has
    // been moved into the new object.
    auto pass = std::unique_ptr<CommandPass>(new CommandPass{std::move(*fetcher), {}});
    pass->context = podcast::RefreshContext{*app, state, *id, &pass->fetcher, nullptr,
                                            state->paths().metadata_artwork_dir()};
    return pass;
}

tl::expected<PodcastChannelDto, AppError> podcast_subscribe(std::shared_ptr<framework::AppHandle> app,
                                                         std::shared_ptr<AppState> state, std::string feed_url) {
    auto pass = command_pass(app, state);
    if (!pass) return tl::unexpected(std::move(pass.error()));
    auto done = podcast::refresh::subscribe((*pass)->context, feed_url);
    if (!done) return tl::unexpected(app_error(done.error()));
    // A feed that was already subscribed changes nothing in the list, so no notice goes out, but
    // its channel is still answered below like a new one.
    if (!done->already) podcast::emit_updated(*app, done->channel_id);
    // Opens the database by the pass's profile id rather than asking for the active profile again.
    // Fetching the feed can take a while, and after a switch of profiles in that time the channel
    // id would be looked up in the wrong database.
    auto repo = podcast::podcast_repo(*state, (*pass)->context.profile_id);
    if (!repo) return tl::unexpected(app_error(repo.error()));
    auto row = podcast::store::channel_summary(**repo, done->channel_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    // The channel can be deleted between the subscription and this read, so a missing row is an
    // error of its own and is not dereferenced.
    if (!*row) return tl::unexpected(AppError::other("podcast: channel_gone"));
    return channel_record(**row, state->paths().metadata_artwork_dir());
}

// An episode of a channel that no longer exists must not go on playing: when the
// podcast queue's current item is one of its local episodes, the queue goes and
// playback stops. A server-held episode is never of a local channel.
void stop_episode_of_channel(const framework::AppHandle& app, std::int64_t channel_id) {
    const auto queues = app.state ? app.state->try_get<queue::DetachedQueues>() : nullptr;
    if (!queues) return;
    const auto current = queues->podcast_session->current();
    // Stays null when nothing is current or the episode is held by a server, so both cases end at
    // the next line. So does a local episode of another channel: with channel 4 playing, removing
    // channel 7 leaves playback alone.
    const auto* local = current ? current->home.local() : nullptr;
    if (!local || local->channel_id != channel_id) return;
    // The queue is emptied before the stop is sent, so the removed episode is no longer its
    // current item when the engine acts on the command.
    queues->podcast_session->clear();
    // A closed engine has nothing left to stop.
    if (const auto engine = app.state->try_get<audio::AudioEngine>()) (void)engine->send(audio::AudioCmd::Stop{});
}

tl::expected<void, AppError> podcast_unsubscribe(std::shared_ptr<framework::AppHandle> app,
                                                 std::shared_ptr<AppState> state, std::int64_t channel_id) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    // Runs while the channel's rows still exist. The result is held until the end, because the
    // files to remove could no longer be looked up from the channel after the delete.
    const auto downloads = podcast::downloads::stop_channel_downloads(*app, *state, pool, active->second, channel_id);
    if (!downloads) return tl::unexpected(AppError(downloads.error()));
    // Whether a row went is the delete's own count: the channel need not read
    // back as a whole record for its owner to be rid of it.
    const auto gone = podcast::store::delete_channel(pool, channel_id);
    if (!gone) return tl::unexpected(AppError(gone.error()));
    // When no row went, the channel was already gone: playback is left alone and no notice is
    // sent, yet the command still succeeds.
    if (*gone > 0) {
        stop_episode_of_channel(*app, channel_id);
        podcast::emit_updated(*app, channel_id);
    }
    // The files go only after the rows. A failed delete has returned by now, so a channel that
    // stays in the database keeps its downloaded files.
    podcast::downloads::remove_channel_files(*state, active->second, *downloads);
    return {};
}

tl::expected<podcast::PodcastRefreshResult, AppError> podcast_refresh(std::shared_ptr<framework::AppHandle> app,
                                                                std::shared_ptr<AppState> state,
                                                                std::optional<std::int64_t> channel_id) {
    auto summary = podcast::schedule::refresh_pass(*app, state, channel_id);
    if (!summary) return tl::unexpected(app_error(summary.error()));
    // The pass reports being offline or switched off as an outcome, not as a failure. Someone who
    // asked for a refresh needs to hear why none took place, so both become errors here; other
    // outcomes are returned with the summary.
    if (summary->outcome == podcast::PodcastRefreshOutcome::Offline)
        return tl::unexpected(app_error(PodcastError(PodcastError::Offline{})));
    if (summary->outcome == podcast::PodcastRefreshOutcome::Disabled)
        return tl::unexpected(app_error(PodcastError(PodcastError::Disabled{})));
    return std::move(*summary);
}

tl::expected<podcast::OpmlImportResult, AppError> podcast_import_opml(std::shared_ptr<framework::AppHandle> app,
                                                                   std::shared_ptr<AppState> state, std::string path) {
    // A refused path ends the command before the file is opened.
    if (auto file = caller_path("path", path); !file) return tl::unexpected(std::move(file.error()));
    // File work runs as blocking tasks; one that throws did not complete.
    auto read = base::run_blocking_task([&] { return podcast::read_opml_file(path); });
    if (!read) return tl::unexpected(AppError::other("opml read join: " + read.error()));
    // There are two results, one inside the other: the outer one tells whether the task threw, the
    // inner one whether the file could be read as OPML. The inner one is taken by reference so
    // that its entries can be moved out below.
    auto& entries = *read;
    if (!entries) return tl::unexpected(std::move(entries.error()));
    std::vector<podcast::OutlineEntry> outlines;
    outlines.reserve(entries->size());
    // Moves the strings out of the entries that were read, which are not used again afterwards.
    for (auto& e : *entries) outlines.push_back(podcast::OutlineEntry{std::move(e.title), std::move(e.url)});
    auto summary = podcast::schedule::import_pass(*app, state, outlines);
    if (!summary) return tl::unexpected(app_error(summary.error()));
    return std::move(*summary);
}

tl::expected<podcast::store::OpmlExportResult, AppError> podcast_export_opml(std::shared_ptr<AppState> state,
                                                                            std::string path) {
    // The checked form of the path is kept, and both the pending note and the write use it.
    auto target = caller_path("path", path);
    if (!target) return tl::unexpected(std::move(target.error()));
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto rows = podcast::store::channels_for_export(**pool);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // Channels without a feed address are counted in a query of their own, so the user can be told
    // how many the export leaves out. With 12 rows exported and 2 lacking an address, the result
    // is 12 and 2.
    auto missing = podcast::store::count_channels_without_address(**pool);
    if (!missing) return tl::unexpected(AppError(std::move(missing.error())));
    // The whole document is built in memory before the target is touched, so nothing is written if
    // an earlier query fails.
    const std::string document = podcast::opml_file::write_document(*rows);
    // Noted while it writes, so that a start after a kill removes its partial.
    const storage::PendingExport pending(state->paths().data_root(), *target);
    // The task borrows the target and the document by reference, and its result is needed before
    // going on, so both outlive it. The pending note lasts until the function returns, which
    // covers the failed writes as well.
    auto write = base::run_blocking_task([&] {
        return atomic_write::write_file(*target,
                                        {reinterpret_cast<const std::uint8_t*>(document.data()), document.size()});
    });
    if (!write) return tl::unexpected(AppError::other("opml write join: " + write.error()));
    auto& written = *write;
    // The write itself can fail without throwing, so its own result is checked after the task's.
    if (!written) return tl::unexpected(AppError::other("opml write: " + written.error().message));
    return podcast::store::OpmlExportResult{static_cast<std::uint32_t>(rows->size()),
                                            static_cast<std::uint32_t>(*missing)};
}

tl::expected<void, AppError> podcast_open_site(std::shared_ptr<AppState> state, std::int64_t channel_id) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto site = podcast::store::channel_site_url(**pool, channel_id);
    if (!site) return tl::unexpected(AppError(std::move(site.error())));
    // One error serves a missing channel, a channel without a site and an address that does not
    // parse, so the interface has a single case to show.
    const auto refused = [] { return app_error(PodcastError::fetch(podcast::FetchFailure::Kind::AddressRefused)); };
    if (!*site || !**site) return tl::unexpected(refused());
    // The site address comes from stored channel data, so it has to parse as a link before it is
    // passed to the system; the parsed form is opened, not the stored text.
    const auto address = podcast_link::parse(***site);
    if (!address) return tl::unexpected(refused());
    if (!shell::open_url(*address)) return tl::unexpected(AppError::other("podcast: open_failed"));
    return {};
}

}  // namespace

// The sources after each handler follow that handler's parameter order. In this group the app
// comes before the state, for the handlers that take it.
void register_podcast_feed_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database statements, feed fetches and file work: blocking pool.
    table.add(async_blocking_command("podcast_list_channels", podcast_list_channels, inject<AppState>("state")));
    // Limit and offset are bound as optionals, so a caller may leave out either one and get the
    // defaults chosen in the handler.
    table.add(async_blocking_command("podcast_list_episodes", podcast_list_episodes, inject<AppState>("state"),
                                     arg<std::int64_t>("channelId"), arg<std::optional<std::int64_t>>("limit"),
                                     arg<std::optional<std::int64_t>>("offset")));
    table.add(async_blocking_command("podcast_get_episode", podcast_get_episode, inject<AppState>("state"),
                                     arg<std::int64_t>("episodeId")));
    table.add(async_blocking_command("podcast_subscribe", podcast_subscribe, app_param, inject<AppState>("state"),
                                     arg<std::string>("feedUrl")));
    table.add(async_blocking_command("podcast_unsubscribe", podcast_unsubscribe, app_param,
                                     inject<AppState>("state"), arg<std::int64_t>("channelId")));
    table.add(async_blocking_command("podcast_refresh", podcast_refresh, app_param, inject<AppState>("state"),
                                     arg<std::optional<std::int64_t>>("channelId")));
    table.add(async_blocking_command("podcast_import_opml", podcast_import_opml, app_param, inject<AppState>("state"),
                                     arg<std::string>("path")));
    table.add(async_blocking_command("podcast_export_opml", podcast_export_opml, inject<AppState>("state"),
                                     arg<std::string>("path")));
    table.add(async_blocking_command("podcast_open_site", podcast_open_site, inject<AppState>("state"),
                                     arg<std::int64_t>("channelId")));
}

}  // namespace larkspin::commands
