/*
 * Filters call failures down to refused credentials and turns the first one per plug-in into a
 * history entry, a warning and an announcer call. A process-wide state holds the set that detects
 * repeats, the history and the announcer, so init has to run before a refusal for that refusal to
 * reach the interface.
 */
#include "core/plugins/plugin_attention.hpp"

#include <mutex>
#include <set>

#include "core/logging/log.hpp"

namespace larkspin::plugins::plugin_attention {

namespace {

constexpr std::string_view kAttentionLogTarget = "larkspin_lib::plugin_attention";

// Each collection has its own lock; the two are never held together.
struct Attention {
    std::mutex refused_mutex;
    std::set<std::string, std::less<>> refused_plugins;
    std::mutex history_mutex;
    std::vector<std::string> attention_history;
    std::mutex announcer_mutex;
    Announcer announcer;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
Attention& attention() {
    static Attention state;
    return state;
}

}  // namespace

void init(Announcer announcer) {
    auto& state = attention();
    std::lock_guard lock(state.announcer_mutex);
    if (!state.announcer) state.announcer = std::move(announcer);
}

bool handle_auth_required(std::string_view plugin_id, const PluginCallError& error) {
    if (error.kind != PluginCallError::Kind::Plugin || !error.text.starts_with(kAuthRequiredPrefix)) return false;
    auto& state = attention();
    bool first = false;
    {
        std::lock_guard lock(state.refused_mutex);
        // The insert tests and records in one step under the lock, so of two threads reporting the
        // same plug-in at once, one gets true and the other takes the debug path.
        first = state.refused_plugins.emplace(plugin_id).second;
    }
    if (!first) {
        log::debug(kAttentionLogTarget, "plugin credential still refused", {{"plugin_id", plugin_id}});
        return true;
    }
    {
        std::lock_guard lock(state.history_mutex);
        state.attention_history.emplace_back(plugin_id);
    }
    log::warn(kAttentionLogTarget, "plugin credential refused; asking the user for a new one",
              {{"plugin_id", plugin_id}, {"err", error.to_string()}});
    Announcer announcer;
    {
        std::lock_guard lock(state.announcer_mutex);
        // Calling a copy after the lock is released lets the announcer take its time or call back
        // into this module without deadlocking.
        announcer = state.announcer;
    }
    if (announcer) {
        try {
            announcer(plugin_id);
        } catch (...) {
            // The interface misses one notice; the history still has the plug-in.
        }
    }
    return true;
}

std::vector<std::string> history() {
    auto& state = attention();
    std::lock_guard lock(state.history_mutex);
    return state.attention_history;
}

}  // namespace larkspin::plugins::plugin_attention
