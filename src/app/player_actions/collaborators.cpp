/*
 * Takes the services by value, tests three of them for an empty std::function and gives each empty
 * one a forwarding lambda, so whatever the caller set is kept.
 */
#include "app/player_actions/collaborators.hpp"

#include <utility>

#include "app/queue/store.hpp"

namespace larkspin::player_actions {

Collaborators with_queue_defaults(Collaborators given) {
    if (!given.top_up)
        given.top_up = [](db::Pool& pool, queue::RepeatMode repeat, std::string_view surface) {
            return autoplay::top_up(pool, repeat, surface);
        };
    if (!given.track_by_id)
        given.track_by_id = [](db::Pool& pool, std::int64_t track_id) { return queue::available_track_by_id(pool, track_id); };
    // Checked separately from top_up, so a caller that replaces only one of the pair gets the
    // default for the other.
    if (!given.remove_abandoned_batch)
        given.remove_abandoned_batch = [](const std::optional<autoplay::Batch>& batch, db::Pool& pool) {
            autoplay::remove_abandoned_batch(batch, pool);
        };
    return given;
}

}  // namespace larkspin::player_actions
