#pragma once
// Asking several plug-ins the same question at once and taking their answers as
// they come: every call starts at once on the plug-in call threads, each gets the
// same time limit (counted from its start, so the wait for a busy plug-in counts
// too), and the caller reads outcomes in order of completion until one suits it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/plugins/enricher_host.hpp"

namespace larkspin::plugins {

class PluginCallPool;

// How long a caller waits for one plug-in call.
inline constexpr std::chrono::milliseconds kEnricherCallLimit{20'000};

struct EnricherOutcome {
    struct Answered {
        std::string json;
    };
    struct Failed {
        PluginCallError error;
    };
    struct TimedOut {};
    // The call threw; its text.
    struct Panicked {
        std::string error;
    };
    // The call never ran (the call threads are stopping); its text.
    struct JoinFailed {
        std::string error;
    };

    std::size_t index = 0;  // of the request in the fan-out's list
    std::string plugin_id;
    std::variant<Answered, Failed, TimedOut, Panicked, JoinFailed> result;
};

// Read by the one thread that started it. A call that timed out, or that is still
// running when the fan-out goes, runs to its end on its thread (it holds that
// plug-in until then) and its result is dropped; calls that have not started when
// the fan-out goes never start.
class EnricherFanOut {
public:
    ~EnricherFanOut();
    EnricherFanOut(const EnricherFanOut&) = delete;
    EnricherFanOut& operator=(const EnricherFanOut&) = delete;
    EnricherFanOut(EnricherFanOut&&) noexcept;
    EnricherFanOut& operator=(EnricherFanOut&&) = delete;

    // The next outcome to arrive, waiting at most until the earliest time limit of
    // the calls still out; none once every request has had its outcome, or once
    // `stop_at_ms` (on clock::monotonic_ms) has come with nothing more arrived.
    // Time limits count on the program's replaceable clock.
    std::optional<EnricherOutcome> next(std::optional<std::int64_t> stop_at_ms = std::nullopt);

    struct Shared;

private:
    friend class EnricherCalls;
    EnricherFanOut(std::shared_ptr<Shared> shared, std::weak_ptr<PluginCallPool> pool);

    std::shared_ptr<Shared> shared_;
    std::weak_ptr<PluginCallPool> pool_;
};

// The program's one way into plug-ins for enricher calls: the host, the threads
// the calls run on and the time limit. Kept in the managed state; any thread.
class EnricherCalls {
public:
    // Every call starts at once, however many plug-ins are asked; a hung call
    // holds its own thread until it ends.
    struct Options {
        std::chrono::milliseconds limit = kEnricherCallLimit;
    };
    EnricherCalls(std::shared_ptr<EnricherHost> host, Options options);
    explicit EnricherCalls(std::shared_ptr<EnricherHost> host) : EnricherCalls(std::move(host), Options{}) {}
    ~EnricherCalls();
    EnricherCalls(const EnricherCalls&) = delete;
    EnricherCalls& operator=(const EnricherCalls&) = delete;

    // EnricherHost::enabled_plugins. Blocking.
    tl::expected<std::vector<std::string>, std::string> enabled_plugins(std::string_view world,
                                                                        std::optional<std::string_view> function);

    // Starts one call per request and hands back their outcomes. With no request
    // the fan-out ends at once. Never blocks.
    EnricherFanOut fan_out(std::vector<EnricherRequest> requests);

private:
    std::shared_ptr<EnricherHost> host_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<PluginCallPool> pool_;
};

}  // namespace larkspin::plugins
