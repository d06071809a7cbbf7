#include "app/remote_library/transfers/playback_services.hpp"

#include "core/audio/engine/engine.hpp"

namespace larkspin::remote_library::transfers {

tl::expected<void, AppError> RemotePlaybackServices::send_command(audio::AudioCmd cmd) const {
    if (send) return send(std::move(cmd));
    auto sent = engine->send(std::move(cmd));
    if (!sent) return tl::unexpected(AppError(std::move(sent.error())));
    return {};
}

}  // namespace larkspin::remote_library::transfers
