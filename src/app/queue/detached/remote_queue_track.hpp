#pragma once
// An entry of the companion server's play queue, and what the decoder reads of
// the current entry while it loads a local copy of a server track. The field
// order is also the order in which the entry is written.
#include <cstdint>
#include <optional>
#include <string>

#include "app/queue/detached_session.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::queue {

struct RemoteQueueTrack {
    std::string id;  // the server's track identifier
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;  // key in the remote artwork cache
    std::optional<std::int64_t> duration_ms;

    bool operator==(const RemoteQueueTrack&) const = default;
};

constexpr auto describe(wire::Tag<RemoteQueueTrack>) {
    using R = RemoteQueueTrack;
    return wire::record<R>("RemoteQueueTrack", wire::field("id", &R::id), wire::field("title", &R::title),
                           wire::field("artist", &R::artist), wire::field("artist_id", &R::artist_id),
                           wire::field("artwork_hash", &R::artwork_hash),
                           wire::field("duration_ms", &R::duration_ms));
}

struct RemoteCurrentDetails {
    bool installed = false;
    struct Entry {
        std::string id;
        std::optional<std::string> artwork_hash;
        std::optional<std::int64_t> duration_ms;
        bool operator==(const Entry&) const = default;
    };
    std::optional<Entry> current;  // none without a current entry

    bool operator==(const RemoteCurrentDetails&) const = default;
};

// Whether the server's queue is installed and, read at the same moment, the
// identity, artwork key and length of its current entry.
inline RemoteCurrentDetails current_details(const DetachedSession<RemoteQueueTrack>& session) {
    return session.inspect([](const std::optional<DetachedState<RemoteQueueTrack>>& state) {
        RemoteCurrentDetails details;
        details.installed = state.has_value();
        if (state && state->index < state->items.size()) {
            const RemoteQueueTrack& t = state->items[state->index];
            details.current = RemoteCurrentDetails::Entry{t.id, t.artwork_hash, t.duration_ms};
        }
        return details;
    });
}

}  // namespace larkspin::queue
