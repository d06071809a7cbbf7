// An episode's chapters and transcript, for the player's panels. The looks
// themselves are app/podcast's; each builds its own fetch context.
#include <memory>

#include "app/commands/podcast/podcast_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/chapter_lookup.hpp"
#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/transcript_lookup.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

// Answers requests for an episode's chapters and its transcript by making a PodcastFetcher and
// lending it to the matching lookup together with the app state. Failure to create the fetcher and
// failure of the lookup both end as an AppError. The fetcher is a local of the handler, so it
// lives until the lookup has returned and is shared with no other call.
tl::expected<podcast::EpisodeChapters, AppError> podcast_episode_chapters(std::shared_ptr<AppState> state,
                                                                          std::int64_t episode_id, bool again) {
    auto fetcher = podcast::PodcastFetcher::create();
    if (!fetcher) return tl::unexpected(fetcher.error().into_app_error());
    auto found = podcast::episode_chapters(*state, *fetcher, episode_id, again);
    if (!found) return tl::unexpected(found.error().into_app_error());
    // The lookup's result has a different error type from the handler's, so it cannot be returned
    // as it is; its value is moved into the new one.
    return std::move(*found);
}

// Unlike the chapters lookup, this one has no flag to pass on and depends on the episode alone.
tl::expected<podcast::EpisodeTranscript, AppError> podcast_episode_transcript(std::shared_ptr<AppState> state,
                                                                              std::int64_t episode_id) {
    auto fetcher = podcast::PodcastFetcher::create();
    if (!fetcher) return tl::unexpected(fetcher.error().into_app_error());
    auto found = podcast::episode_transcript(*state, *fetcher, episode_id);
    if (!found) return tl::unexpected(found.error().into_app_error());
    return std::move(*found);
}

}  // namespace

void register_podcast_extras_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database reads, fetches and file reads: the blocking pool.
    table.add(async_blocking_command("podcast_episode_chapters", podcast_episode_chapters, inject<AppState>("state"),
                                     arg<std::int64_t>("episodeId"), arg<bool>("again")));
    table.add(async_blocking_command("podcast_episode_transcript", podcast_episode_transcript,
                                     inject<AppState>("state"), arg<std::int64_t>("episodeId")));
}

}  // namespace larkspin::commands
