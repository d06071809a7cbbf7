#pragma once
// Calling one function of an enabled plug-in with a JSON argument: the seam
// between the features that ask plug-ins for something (canvases, motion covers,
// lyrics) and the plug-in host that loads and runs them. The host implements it;
// callers reach it only through EnricherCalls (enricher_calls.hpp), which runs
// the calls on its own threads, keeps calls into one plug-in apart and bounds
// how long a caller waits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/plugins/load_error.hpp"

namespace larkspin::plugins {

// Why a call gave no answer. Callers branch on the kind: only a plug-in's own
// error text (Plugin) may carry a request of the plug-in, such as a sign-in.
struct PluginCallError {
    enum class Kind : std::uint8_t {
        Runtime,      // the plug-in could not be loaded, or its linker or store not built
        Instantiate,  // the component did not link, did not export its world, or its start code failed
        Trap,         // the export failed while it ran (a trap, fuel, the deadline, a refused value)
        Plugin,       // the export answered its own error text
    };
    Kind kind = Kind::Runtime;
    // What the kind carries: the runtime error's display text, the engine's text,
    // or the plug-in's own words unchanged.
    std::string text;
    // What callers report: the display text, except that a runtime failure shows
    // its error's causes too.
    std::string message;

    static PluginCallError runtime(const PluginError& error);
    static PluginCallError instantiate(std::string engine_text);
    static PluginCallError trap(std::string engine_text);
    static PluginCallError plugin(std::string plugin_text);

    // "runtime: ", "instantiate: ", "trap: " or "plugin: " and the text.
    std::string to_string() const;
};

// One call: the function `function` of the interface `interface_name` that the
// plug-in `plugin_id` exports, with its arguments as one JSON value.
struct EnricherRequest {
    std::string plugin_id;
    std::string interface_name;  // "larkspin:canvas/provider@1.0.0"
    std::string function;        // "track-canvas"
    std::string argument_json;
};

class EnricherHost {
public:
    EnricherHost() = default;
    EnricherHost(const EnricherHost&) = delete;
    EnricherHost& operator=(const EnricherHost&) = delete;
    virtual ~EnricherHost() = default;

    // The ids of the installed plug-ins that are switched on and whose manifest
    // declares `world` (and `function`, when given), in listing order. Blocking;
    // any thread. Fails with a text the caller shows as it stands.
    virtual tl::expected<std::vector<std::string>, std::string> enabled_plugins(
        std::string_view world, std::optional<std::string_view> function) = 0;

    // Makes the call and answers the function's result as one JSON value. Blocking
    // for as long as the plug-in runs; called on EnricherCalls' threads only, never
    // twice at once for one plug-in. May throw; the caller reports that as a
    // failed task.
    virtual tl::expected<std::string, PluginCallError> call_enricher(const EnricherRequest& request) = 0;
};

// The host of a program that runs no plug-ins: none is enabled, and a call fails.
class NoPluginsHost final : public EnricherHost {
public:
    tl::expected<std::vector<std::string>, std::string> enabled_plugins(std::string_view world,
                                                                        std::optional<std::string_view> function) override;
    tl::expected<std::string, PluginCallError> call_enricher(const EnricherRequest& request) override;
};

}  // namespace larkspin::plugins
