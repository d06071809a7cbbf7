#pragma once
// A plug-in's refused credential turned into one request to the user: the first
// time a plug-in fails a call with its own error text beginning "auth-required:",
// it is recorded in a process-wide history, a warning is logged and the interface
// is told ("plugin:attention", through the announcer start-up installs); later
// refusals of the same plug-in are only logged at debug level. Any thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugins/enricher_host.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins::plugin_attention {

inline constexpr std::string_view kAuthRequiredPrefix = "auth-required:";
inline constexpr std::string_view kAttentionEvent = "plugin:attention";

// The payload of "plugin:attention".
struct PluginAttention {
    std::string plugin_id;
    std::string kind = "auth-required";
};

constexpr auto describe(wire::Tag<PluginAttention>) {
    return wire::record<PluginAttention>("PluginAttention", wire::field("pluginId", &PluginAttention::plugin_id),
                                         wire::field("kind", &PluginAttention::kind));
}

// Tells the interface that `plugin_id` needs a new credential.
using Announcer = std::function<void(std::string_view plugin_id)>;

// Installs the announcer once; a second call keeps the first.
void init(Announcer announcer);

// True when the failure is the plug-in's own "auth-required:" text and has been
// dealt with here; false, with nothing done, for any other failure.
bool handle_auth_required(std::string_view plugin_id, const PluginCallError& error);

// The plug-ins recorded so far, oldest first.
std::vector<std::string> history();

}  // namespace larkspin::plugins::plugin_attention
