/*
 * Builds the scope for server episodes from a client's base address and account id plus the given
 * profile id, or nothing without an account.
 */
#include "app/queue/detached/episode_home.hpp"

#include "app/remote/remote_client.hpp"

namespace larkspin::queue {

std::optional<remote::podcasts::ServerScope> ServerEpisodeRef::from_episode(const remote::RemoteClient& client,
                                                                            std::int64_t profile_id) {
    if (!client.account_id()) return std::nullopt;
    return remote::podcasts::ServerScope{client.base_address(), *client.account_id(), profile_id};
}

}  // namespace larkspin::queue
