/*
 * Plays back declared plug-in behaviours and records each listing and call under one mutex. The
 * single condition variable serves two kinds of waiter: a test waiting for a call count, and a
 * hanging call waiting for release(). Each therefore checks its own predicate, and every change
 * notifies all.
 */
#include "support/fake_plugins.hpp"

#include <stdexcept>
#include <utility>

namespace larkspin::test {

void FakeEnricherHost::add(std::string world, std::string id, Behaviour behaviour, std::string text) {
    std::lock_guard lock(mutex_);
    plugins_.push_back(Plugin{std::move(world), std::move(id), behaviour, std::move(text)});
}

void FakeEnricherHost::fail_listing(std::string error) {
    std::lock_guard lock(mutex_);
    listing_error_ = std::move(error);
}

void FakeEnricherHost::release() {
    {
        std::lock_guard lock(mutex_);
        // Nothing sets this back, so hanging calls that arrive later return at once.
        released_ = true;
    }
    changed_.notify_all();
}

std::size_t FakeEnricherHost::calls(std::string_view id) const {
    std::lock_guard lock(mutex_);
    // Looks up without inserting, so asking about an id leaves no entry behind.
    const auto it = calls_.find(id);
    return it == calls_.end() ? 0 : it->second;
}

std::size_t FakeEnricherHost::listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

std::vector<plugins::EnricherRequest> FakeEnricherHost::requests() const {
    std::lock_guard lock(mutex_);
    // A copy, as other threads may append while the test reads.
    return requests_;
}

bool FakeEnricherHost::wait_for_calls(std::string_view id, std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        const auto it = calls_.find(id);
        // At least n, so calls beyond the n-th cannot make the wait miss its moment.
        return it != calls_.end() && it->second >= n;
    });
}

tl::expected<std::vector<std::string>, std::string> FakeEnricherHost::enabled_plugins(
    std::string_view world, std::optional<std::string_view> /*function*/) {
    std::lock_guard lock(mutex_);
    // Counted before the error check, so failed listings count too.
    ++listings_;
    if (listing_error_) return tl::unexpected(*listing_error_);
    std::vector<std::string> ids;
    for (const auto& p : plugins_) {
        if (p.world == world) ids.push_back(p.id);
    }
    return ids;
}

tl::expected<std::string, plugins::PluginCallError> FakeEnricherHost::call_enricher(
    const plugins::EnricherRequest& request) {
    std::unique_lock lock(mutex_);
    // Recorded before the outcome is known: unknown, failing and still hanging calls all show up
    // in the counts.
    ++calls_[request.plugin_id];
    requests_.push_back(request);
    changed_.notify_all();
    const Plugin* plugin = nullptr;
    for (const auto& p : plugins_) {
        // With a repeated id the last one added wins, and the world is not compared.
        if (p.id == request.plugin_id) plugin = &p;
    }
    if (plugin == nullptr) return tl::unexpected(plugins::PluginCallError::instantiate("unknown"));
    // Copied because the Hang wait gives up the mutex, and an add() meanwhile may move the
    // vector's elements.
    const Plugin p = *plugin;
    switch (p.behaviour) {
        case Behaviour::Answer: return p.text;
        case Behaviour::Fail: return tl::unexpected(plugins::PluginCallError::plugin(p.text));
        case Behaviour::LoadFail: return tl::unexpected(plugins::PluginCallError::runtime(plugins::PluginError{plugins::PluginError::Manifest{{p.text, {}}}}));
        case Behaviour::RunFail: return tl::unexpected(plugins::PluginCallError::trap(p.text));
        case Behaviour::Throw: throw std::runtime_error(p.text);
        case Behaviour::Hang: changed_.wait(lock, [&] { return released_; }); return p.text;
    }
    return p.text;
}

}  // namespace larkspin::test
