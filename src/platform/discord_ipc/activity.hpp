#pragma once
// The listening activity as Discord's local IPC takes it (its own field names),
// and the client operations the presence uses.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::discord_ipc {

struct ActivityAssets {
    std::string large_image;
    std::string large_text;
    std::string small_image;
    std::string small_text;
};

struct ActivityTimestamps {
    std::int64_t start = 0;  // seconds since the Unix epoch
    std::int64_t end = 0;
};

struct ActivityButton {
    std::string label;
    std::string url;
};

struct Activity {
    int type = 2;  // listening
    std::string name;
    std::string details;
    std::string state;
    ActivityAssets assets;
    std::optional<ActivityTimestamps> timestamps;
    std::vector<ActivityButton> buttons;
};

constexpr auto describe(wire::Tag<ActivityAssets>) {
    return wire::record<ActivityAssets>("ActivityAssets", wire::field("large_image", &ActivityAssets::large_image),
                                        wire::field("large_text", &ActivityAssets::large_text),
                                        wire::field("small_image", &ActivityAssets::small_image),
                                        wire::field("small_text", &ActivityAssets::small_text));
}
constexpr auto describe(wire::Tag<ActivityTimestamps>) {
    return wire::record<ActivityTimestamps>("ActivityTimestamps", wire::field("start", &ActivityTimestamps::start),
                                            wire::field("end", &ActivityTimestamps::end));
}
constexpr auto describe(wire::Tag<ActivityButton>) {
    return wire::record<ActivityButton>("ActivityButton", wire::field("label", &ActivityButton::label),
                                        wire::field("url", &ActivityButton::url));
}
constexpr auto describe(wire::Tag<Activity>) {
    return wire::record<Activity>(
        "Activity", wire::field("type", &Activity::type), wire::field("name", &Activity::name),
        wire::field("details", &Activity::details), wire::field("state", &Activity::state),
        wire::field("assets", &Activity::assets), wire::field("timestamps", &Activity::timestamps).omitted_if_absent(),
        wire::field("buttons", &Activity::buttons));
}

// One connection to the Discord client; any implementation of its IPC. Used by
// one thread at a time; every operation blocks for at most a few seconds and
// answers the error's display text when it fails.
class PresenceClient {
public:
    virtual ~PresenceClient() = default;
    virtual tl::expected<void, std::string> connect() = 0;
    virtual tl::expected<void, std::string> set_activity(const Activity& activity) = 0;
    virtual tl::expected<void, std::string> clear_activity() = 0;
    virtual tl::expected<void, std::string> close() = 0;
};

}  // namespace larkspin::discord_ipc
