#include "app/player/liked_changed.hpp"

#include <exception>

#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::track {

void emit_liked_changed(const framework::AppHandle& app, std::int64_t track_id, bool liked) noexcept {
    try {
        app.emit(kLikedChangedEvent, wire::to_json(LikeChange{track_id, liked}));
    } catch (const std::exception&) {
        // The like is stored; only the windows' refresh is missed.
    }
}

}  // namespace larkspin::track
