#pragma once
// A plug-in host for tests: plug-ins declared per world, each answering with a
// fixed JSON value, its own error, a thrown exception, or hanging until the test
// lets it go; every call and listing is counted.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugins/enricher_host.hpp"

namespace larkspin::test {

class FakeEnricherHost final : public plugins::EnricherHost {
public:
    // Fail: the plug-in's own error; LoadFail and RunFail: the host could not load
    // it (a manifest failure), or it trapped.
    enum class Behaviour { Answer, Fail, Throw, Hang, LoadFail, RunFail };

    ~FakeEnricherHost() override { release(); }

    // `text`: the answer's JSON (Answer, and Hang once released), the error text
    // (Fail, LoadFail, RunFail) or the exception's text (Throw).
    void add(std::string world, std::string id, Behaviour behaviour, std::string text = "null");
    // Makes listing fail with `error`.
    void fail_listing(std::string error);
    // Lets every hanging call (now and later) answer.
    void release();

    std::size_t calls(std::string_view id) const;
    std::size_t listings() const;
    // The requests received, in call order.
    std::vector<plugins::EnricherRequest> requests() const;
    // Waits (bounded) until `id` has been called `n` times.
    bool wait_for_calls(std::string_view id, std::size_t n,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    tl::expected<std::vector<std::string>, std::string> enabled_plugins(
        std::string_view world, std::optional<std::string_view> function) override;
    tl::expected<std::string, plugins::PluginCallError> call_enricher(const plugins::EnricherRequest& request) override;

private:
    struct Plugin {
        std::string world;
        std::string id;
        Behaviour behaviour;
        std::string text;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Plugin> plugins_;
    std::optional<std::string> listing_error_;
    bool released_ = false;
    std::size_t listings_ = 0;
    std::map<std::string, std::size_t, std::less<>> calls_;
    std::vector<plugins::EnricherRequest> requests_;
};

}  // namespace larkspin::test
