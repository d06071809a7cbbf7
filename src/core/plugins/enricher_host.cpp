/*
 * Builds the errors of a failed plug-in call and provides the host that runs no plug-ins. Each
 * error keeps the bare text beside a message that starts with its kind's prefix; for all kinds but
 * a PluginError passed to runtime(), that message is exactly what to_string gives.
 */
#include "core/plugins/enricher_host.hpp"

#include "core/plugins/failure.hpp"

namespace larkspin::plugins {
namespace {

constexpr std::string_view kRuntimePrefix = "runtime: ";
constexpr std::string_view kInstantiatePrefix = "instantiate: ";
constexpr std::string_view kTrapPrefix = "trap: ";
constexpr std::string_view kPluginPrefix = "plugin: ";

std::string_view call_error_prefix(PluginCallError::Kind kind) {
    switch (kind) {
        case PluginCallError::Kind::Runtime: return kRuntimePrefix;
        case PluginCallError::Kind::Instantiate: return kInstantiatePrefix;
        case PluginCallError::Kind::Trap: return kTrapPrefix;
        // Leaves the switch for the return below, which also gives any value outside the enum a
        // prefix.
        case PluginCallError::Kind::Plugin: break;
    }
    return kPluginPrefix;
}

PluginCallError displayed_call_error(PluginCallError::Kind kind, std::string text) {
    PluginCallError out{kind, std::move(text), {}};
    // Needs kind and text already set, since to_string reads both: Trap with "out of fuel" becomes
    // "trap: out of fuel".
    out.message = out.to_string();
    return out;
}

}  // namespace

PluginCallError PluginCallError::runtime(const PluginError& error) {
    // The text comes from to_string and the message from detail_text, so the two may differ beyond
    // the prefix.
    return PluginCallError{Kind::Runtime, error.to_string(),
                           std::string(kRuntimePrefix) + error.detail_text()};
}

PluginCallError PluginCallError::instantiate(std::string engine_text) {
    return displayed_call_error(Kind::Instantiate, std::move(engine_text));
}

PluginCallError PluginCallError::trap(std::string engine_text) {
    return displayed_call_error(Kind::Trap, std::move(engine_text));
}

PluginCallError PluginCallError::plugin(std::string plugin_text) {
    return displayed_call_error(Kind::Plugin, std::move(plugin_text));
}

std::string PluginCallError::to_string() const { return std::string(call_error_prefix(kind)) + text; }

tl::expected<std::vector<std::string>, std::string> NoPluginsHost::enabled_plugins(
    std::string_view /*world*/, std::optional<std::string_view> /*function*/) {
    return std::vector<std::string>{};
}

tl::expected<std::string, PluginCallError> NoPluginsHost::call_enricher(const EnricherRequest& request) {
    // For a plug-in id "abc" the message reads "runtime: plug-in not installed: abc".
    return tl::unexpected(displayed_call_error(PluginCallError::Kind::Runtime, "plug-in not installed: " + request.plugin_id));
}

}  // namespace larkspin::plugins
