#pragma once
// Discord's local IPC on its Unix socket: frames of a little-endian u32 opcode,
// a little-endian u32 length and that many bytes of JSON. A handshake with the
// application id opens the session; SET_ACTIVITY sets or (without an activity)
// clears the presence; a close frame ends it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/unique_fd.hpp"
#include "platform/discord_ipc/activity.hpp"

namespace larkspin::discord_ipc {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

// The bytes of one frame.
std::string encode_frame(Opcode op, std::string_view json);

class IpcClient final : public PresenceClient {
public:
    // `candidates`: the socket paths to try (socket_candidates); none means the
    // environment's folders.
    explicit IpcClient(std::string application_id,
                       std::optional<std::vector<std::filesystem::path>> candidates = std::nullopt);

    tl::expected<void, std::string> connect() override;
    tl::expected<void, std::string> set_activity(const Activity& activity) override;
    tl::expected<void, std::string> clear_activity() override;
    tl::expected<void, std::string> close() override;

private:
    tl::expected<void, std::string> send(Opcode op, std::string_view json);
    // The next frame that is not a ping (pings are answered).
    tl::expected<std::pair<Opcode, std::string>, std::string> receive();
    tl::expected<void, std::string> command(const std::string& json);

    std::string application_id_;
    std::optional<std::vector<std::filesystem::path>> candidates_;
    base::UniqueFd socket_;
    std::uint64_t nonce_ = 0;
};

}  // namespace larkspin::discord_ipc
