/*
 * Fits the general remote client to the single GET that the lyrics lookup asks for. The finder
 * locks its weak reference to the state each time it is asked, builds a client from that state and
 * hands it out as shared, or null when a step yields none.
 */
#include "app/lyrics/companion_remote.hpp"

#include <string>
#include <utility>

#include "app/remote/remote_client.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::lyrics {

namespace {

class RemoteLyricsClient final : public CompanionLyricsClient {
public:
    explicit RemoteLyricsClient(remote::RemoteClient client) : client_(std::move(client)) {}

    tl::expected<std::string, std::string> get(std::string_view path) override {
        auto body = client_.fetch_body(client_.request("GET", path));
        if (!body) return tl::unexpected(body.error().text());
        return std::move(*body);
    }

private:
    remote::RemoteClient client_;
};

std::shared_ptr<CompanionLyricsClient> active_profile_client(const std::shared_ptr<framework::ManagedState>& state) {
    framework::AppHandle handle;
    handle.state = state;
    auto client = remote::RemoteClient::for_active_profile(remote::access_of(handle));
    // Two levels are tested: the load may have failed, or succeeded and found no client.
    if (!client || !*client) return nullptr;
    return std::make_shared<RemoteLyricsClient>(std::move(**client));
}

}  // namespace

CompanionLyricsAccess remote_client_access(std::weak_ptr<framework::ManagedState> state) {
    CompanionLyricsAccess access;
    access.for_active_profile = [state = std::move(state)]() -> std::shared_ptr<CompanionLyricsClient> {
        // The strong reference keeps the state alive until the client is built.
        const auto held = state.lock();
        return held ? active_profile_client(held) : nullptr;
    };
    return access;
}

}  // namespace larkspin::lyrics
