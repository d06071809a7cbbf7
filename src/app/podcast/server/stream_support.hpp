#pragma once
// What the stream of a server-held episode asks while it plays: may it go on
// (local state only: offline mode, the profile, "podcasts.enabled", the binding
// and sign-in), and a fresh stream address (a new ticket from the server). Both
// are bound to the episode's scope when the episode is opened.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/podcast/stream_failure.hpp"
#include "app/remote/remote_client.hpp"
#include "app/queue/detached/episode_home.hpp"

namespace larkspin::podcast::server {

// Each callable may be called any number of times, from any thread; each call
// works on its own copy of the context and blocks (database reads; for the
// address, one request to the server).
struct ServerStreamSupport {
    std::function<tl::expected<void, stream::StreamFailure>()> still_allowed;
    std::function<tl::expected<std::string, stream::StreamFailure>()> fresh_address;
};

ServerStreamSupport stream_support(remote::RemoteAccess access, queue::ServerEpisodeRef episode);

tl::expected<void, stream::StreamFailure> stream_still_allowed(const remote::RemoteAccess& access,
                                                       const remote::podcasts::ServerScope& scope);
tl::expected<std::string, stream::StreamFailure> fetch_stream_address(const remote::RemoteAccess& access,
                                                              const queue::ServerEpisodeRef& episode);

// Runs `work` as one task and answers what it answers; a task that does not
// complete (something escaped it) answers Released.
tl::expected<std::string, stream::StreamFailure> run_on_runtime(
    const std::function<tl::expected<std::string, stream::StreamFailure>()>& work);
// A new stream address of the episode: fetch_stream_address through run_on_runtime.
tl::expected<std::string, stream::StreamFailure> fresh_stream_address(const remote::RemoteAccess& access,
                                                              const queue::ServerEpisodeRef& episode);

// The local file of a server artwork hash, or none (no hash, offline, any
// failure: dropped without a log line). Blocking.
std::optional<std::string> artwork_path(const remote::RemoteClient& client, const std::filesystem::path& cache_dir,
                                        const std::optional<std::string>& hash);

}  // namespace larkspin::podcast::server
