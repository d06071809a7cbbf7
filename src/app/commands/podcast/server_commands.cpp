// The podcasts the companion server keeps for the signed-in account: thin
// requests to its podcast endpoints. Nothing here is stored locally; every
// command asks the server afresh and hands its answer on.
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/podcast/podcast_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/server/failure_code.hpp"
#include "app/podcast/server/server_client.hpp"
#include "app/podcast/server/server_play.hpp"
#include "app/podcast/server/write_queue.hpp"
#include "app/queue/detached/episode_home.hpp"
#include "app/remote/podcast_requests.hpp"
#include "app/remote/remote_client.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

namespace server = podcast::server;
namespace rp = remote::podcasts;

// Commands that turn each call into a request to the companion server and its failures into coded
// application errors. Most bodies resolve the remote access from the app handle, demand a
// signed-in client and then send. The overview differs by turning failures into an empty answer.
// Clearing a position goes through the write queue and waits for the outcome, and playing is
// handed to the server playback code with the local playback services. Requests without an answer
// body share send_empty.
constexpr std::string_view kServerCommandsLogTarget = "larkspin::podcast::server";

// A null app handle yields a default-constructed access instead of a crash, so callers can pass
// the result on without checking.
remote::RemoteAccess access_for(const std::shared_ptr<framework::AppHandle>& app) {
    return app ? remote::access_of(*app) : remote::RemoteAccess{};
}

// Unwraps two layers: a failure to load the client is returned as it is, while a successful load
// that holds no client becomes SignedOut. On success the client is moved out, so the caller owns
// it.
tl::expected<server::ServerClient, AppError> require_client(const remote::RemoteAccess& access) {
    auto loaded = server::server_client(access);
    if (!loaded) return tl::unexpected(loaded.error());
    if (!*loaded) return tl::unexpected(server::server_error(server::ServerErrorReason::SignedOut));
    return std::move(**loaded);
}

// The full error text goes only to the debug log; the caller receives the code that failure_code
// derives from it.
AppError request_failed(const remote::RemoteRequestError& error) {
    log::debug(kServerCommandsLogTarget, "podcast: the server refused a request", {{"err", error.text()}});
    return server::coded_error(server::failure_code(error));
}

// Has no error channel: a failed load and a missing client both give an empty result, so the
// caller cannot tell them apart. That is why it does not use require_client.
std::optional<rp::ServerOverview> podcast_server_overview(std::shared_ptr<framework::AppHandle> app) {
    auto loaded = server::server_client(access_for(app));
    if (!loaded || !*loaded) return std::nullopt;
    return rp::overview_or_none(rp::fetch_overview((*loaded)->client));
}

tl::expected<rp::ServerChannel, AppError> podcast_server_channel(std::shared_ptr<framework::AppHandle> app,
                                                                 std::string channel_id) {
    auto client = require_client(access_for(app));
    if (!client) return tl::unexpected(client.error());
    auto channel = rp::fetch_channel(client->client, channel_id);
    if (!channel) {
        // Checked before the general mapping, so a channel missing on the server gets its own code
        // and, unlike other refusals, leaves no line in the debug log.
        if (channel.error().status == 404) return tl::unexpected(server::coded_error("channel_gone"));
        return tl::unexpected(request_failed(channel.error()));
    }
    return std::move(*channel);
}

// The URL is passed on without a check here; a refusal by the server comes back through
// request_failed.
tl::expected<rp::ServerChannel, AppError> podcast_server_subscribe(std::shared_ptr<framework::AppHandle> app,
                                                                   std::string feed_url) {
    auto client = require_client(access_for(app));
    if (!client) return tl::unexpected(client.error());
    auto channel = rp::subscribe(client->client, feed_url);
    if (!channel) return tl::unexpected(request_failed(channel.error()));
    return std::move(*channel);
}

// The four requests without an answer body: method, "/api/v2/" prefix, the id
// (none for the refresh) and the path's tail.
tl::expected<void, AppError> send_empty(const std::shared_ptr<framework::AppHandle>& app, std::string_view method,
                                        std::string_view prefix, const std::optional<std::string>& id,
                                        std::string_view suffix = {}) {
    // The client is resolved before the path is built, so a signed-out user gets that error even
    // when the id is also unusable.
    auto client = require_client(access_for(app));
    if (!client) return tl::unexpected(client.error());
    // Without an id the path is the fixed prefix alone: "podcasts/refresh" becomes
    // "/api/v2/podcasts/refresh", and the suffix is ignored. With an id, id_path joins the parts
    // and may fail, hence the expected type on both branches.
    auto path = id ? rp::id_path(prefix, *id, suffix)
                   : tl::expected<std::string, remote::RemoteRequestError>("/api/v2/" + std::string(prefix));
    // A path that cannot be built is reported like a refused request, although nothing has been
    // sent.
    if (!path) return tl::unexpected(request_failed(path.error()));
    auto sent = client->client.send_empty(client->client.request(method, *path));
    if (!sent) return tl::unexpected(request_failed(sent.error()));
    return {};
}

// The explicit nullopt selects the branch without an id; the prefix therefore carries the complete
// tail and has no closing slash.
tl::expected<void, AppError> podcast_server_refresh(std::shared_ptr<framework::AppHandle> app) {
    return send_empty(app, "POST", "podcasts/refresh", std::nullopt);
}
// The string converts to a filled optional even when it is empty, so the call goes through id_path
// in every case and never falls back to the bare prefix.
tl::expected<void, AppError> podcast_server_unsubscribe(std::shared_ptr<framework::AppHandle> app,
                                                        std::string channel_id) {
    return send_empty(app, "DELETE", "podcasts/", channel_id);
}
// The only caller with a suffix: the parts are "podcast-episodes/", the episode id and
// "/download".
tl::expected<void, AppError> podcast_server_request_download(std::shared_ptr<framework::AppHandle> app,
                                                             std::string episode_id) {
    return send_empty(app, "POST", "podcast-episodes/", episode_id, "/download");
}
tl::expected<void, AppError> podcast_server_delete_episode(std::shared_ptr<framework::AppHandle> app,
                                                           std::string episode_id) {
    return send_empty(app, "DELETE", "podcast-episodes/", episode_id);
}

// Waits for its own job only; the jobs queued before it reach the server first.
tl::expected<void, AppError> podcast_server_clear_position(std::shared_ptr<framework::AppHandle> app,
                                                           std::shared_ptr<server::ServerWriteQueue> queue,
                                                           std::string episode_id) {
    // Resolved once and used twice: for the client that identifies the account and for the queued
    // job, so both refer to the same access.
    const auto access = access_for(app);
    auto client = require_client(access);
    if (!client) return tl::unexpected(client.error());
    // The scope ties the job to the server account and profile the client stands for. Without one
    // there is nothing to clear for, so the job is not queued and the answer is SignedOut.
    const auto scope = larkspin::queue::ServerEpisodeRef::from_episode(client->client, client->profile_id);
    if (!scope) return tl::unexpected(server::server_error(server::ServerErrorReason::SignedOut));
    // Access and scope travel inside the job, and the episode id is moved into it, so the job does
    // not depend on this function's locals.
    auto outcome = queue->enqueue_position_clear({access, *scope, std::move(episode_id)});
    try {
        // Blocks until the job's promise is fulfilled. A promise destroyed unfulfilled makes get
        // throw future_error, which is turned into an ordinary error below; other exceptions
        // stored in the future would pass through.
        return outcome.get();
    } catch (const std::future_error&) {
        // The queue ended before the job ran.
        return tl::unexpected(server::server_error(server::ServerErrorReason::Unreachable));
    }
}

// Takes no app handle and calls no require_client: checking the account is left to
// play_channel_episode.
tl::expected<void, AppError> podcast_server_play(std::shared_ptr<podcast::PlaybackServices> services,
                                                 std::shared_ptr<server::ServerPlayback> playback,
                                                 std::string channel_id, std::string episode_id) {
    return server::play_channel_episode(*services, *playback, channel_id, episode_id);
}

}  // namespace

// For every command the descriptors after the function stand in the order of its parameters; a new
// parameter needs its descriptor at the same position.
void register_podcast_server_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Each waits for the companion server: the blocking pool.
    table.add(async_blocking_command("podcast_server_overview", podcast_server_overview, app_param));
    table.add(async_blocking_command("podcast_server_channel", podcast_server_channel, app_param,
                                     arg<std::string>("channelId")));
    table.add(async_blocking_command("podcast_server_subscribe", podcast_server_subscribe, app_param,
                                     arg<std::string>("feedUrl")));
    table.add(async_blocking_command("podcast_server_refresh", podcast_server_refresh, app_param));
    table.add(async_blocking_command("podcast_server_unsubscribe", podcast_server_unsubscribe, app_param,
                                     arg<std::string>("channelId")));
    table.add(async_blocking_command("podcast_server_request_download", podcast_server_request_download, app_param,
                                     arg<std::string>("episodeId")));
    table.add(async_blocking_command("podcast_server_delete_episode", podcast_server_delete_episode, app_param,
                                     arg<std::string>("episodeId")));
    table.add(async_blocking_command("podcast_server_clear_position", podcast_server_clear_position, app_param,
                                     inject<server::ServerWriteQueue>("writes"), arg<std::string>("episodeId")));
    // Needs two injected objects: the local playback services and the server playback state.
    table.add(async_blocking_command("podcast_server_play", podcast_server_play,
                                     inject<podcast::PlaybackServices>("services"),
                                     inject<server::ServerPlayback>("server"), arg<std::string>("channelId"),
                                     arg<std::string>("episodeId")));
}

}  // namespace larkspin::commands
