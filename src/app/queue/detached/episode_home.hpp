#pragma once
// Where a podcast episode lives: an episode of the profile's own podcast tables,
// or one held by the companion server. The podcast queue, the position saver and
// the episode's source opener all name an episode this way.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/remote/server_scope.hpp"

namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::queue {

struct ServerEpisodeRef {
    remote::podcasts::ServerScope scope;
    std::string episode_id;  // the server's ids
    std::string channel_id;

    // The scope an episode from the server plays under: the client's base address
    // and account with `profile_id`; none for a client without an account.
    static std::optional<remote::podcasts::ServerScope> from_episode(const remote::RemoteClient& client,
                                                                     std::int64_t profile_id);

    bool operator==(const ServerEpisodeRef&) const = default;
};

// An episode of the profile's own podcast tables.
struct LocalEpisode {
    std::int64_t episode_id = 0;
    std::int64_t channel_id = 0;

    bool operator==(const LocalEpisode&) const = default;
};

// An episode held by the companion server.
struct ServerEpisode {
    std::shared_ptr<const ServerEpisodeRef> episode;  // own allocation, never null

    // The same episode: equal references, field by field.
    bool operator==(const ServerEpisode& other) const {
        if (!episode || !other.episode) return episode == other.episode;
        return *episode == *other.episode;
    }
};

// Two homes are the same episode when they are equal: the local ids, or the
// whole server reference.
struct EpisodeHome {
    using Local = LocalEpisode;
    using Server = ServerEpisode;
    std::variant<Local, Server> value;

    bool operator==(const EpisodeHome&) const = default;
    const Local* local() const noexcept { return std::get_if<Local>(&value); }
    const ServerEpisodeRef* server() const noexcept {
        const auto* s = std::get_if<Server>(&value);
        return s ? s->episode.get() : nullptr;
    }
};

}  // namespace larkspin::queue
