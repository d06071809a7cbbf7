#pragma once
// The decoder's host as the tests write it: one callback per service, any of
// them left empty for a service this run does not have, turned into the
// decoder's listener interfaces by `to_host`. An empty callback answers as an
// absent service would: no event, no output switch, no source.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/decoder/host.hpp"

namespace larkspin::test {

struct HookHost {
    std::function<void(std::string_view name, std::string payload_json)> emit;
    std::function<void(audio::PlayerState state, std::uint64_t position_ms, std::uint64_t samples)> playback_changed;
    std::function<void(const audio::RadioMetadata&)> publish_radio;
    std::function<void()> clear_radio;
    std::function<tl::expected<decoder::SwitchOutcome, std::string>(std::optional<decoder::StreamFormat>& request)>
        switch_for_stream;
    std::function<bool()> exclusive_engaged;
    std::function<void(std::string_view where)> fault_hook;
};

namespace hook_host_detail {

class Events final : public decoder::DecoderEvents {
public:
    explicit Events(std::shared_ptr<const HookHost> hooks) : h_(std::move(hooks)) {}
    void emit(std::string_view name, std::string payload) const override {
        if (h_->emit) h_->emit(name, std::move(payload));
    }
    void playback_changed(audio::PlayerState state, std::uint64_t position_ms, std::uint64_t samples) const override {
        if (h_->playback_changed) h_->playback_changed(state, position_ms, samples);
    }
    void publish_now_playing(const audio::RadioMetadata& record) const override {
        if (h_->publish_radio) h_->publish_radio(record);
    }
    void clear_now_playing() const override {
        if (h_->clear_radio) h_->clear_radio();
    }

private:
    std::shared_ptr<const HookHost> h_;
};

class Output final : public decoder::OutputControl {
public:
    explicit Output(std::shared_ptr<const HookHost> hooks) : h_(std::move(hooks)) {}
    tl::expected<decoder::SwitchOutcome, std::string> switch_for_stream(
        std::optional<decoder::StreamFormat>& request) const override {
        if (!h_->switch_for_stream) return decoder::SwitchOutcome{};
        return h_->switch_for_stream(request);
    }
    bool exclusive_engaged() const override { return h_->exclusive_engaged && h_->exclusive_engaged(); }

private:
    std::shared_ptr<const HookHost> h_;
};

}  // namespace hook_host_detail

inline std::shared_ptr<const decoder::DecoderHost> to_host(HookHost hooks) {
    auto shared = std::make_shared<const HookHost>(std::move(hooks));
    auto host = std::make_shared<decoder::DecoderHost>();
    host->events = std::make_shared<hook_host_detail::Events>(shared);
    if (shared->switch_for_stream || shared->exclusive_engaged)
        host->output = std::make_shared<hook_host_detail::Output>(shared);
    host->fault_hook = shared->fault_hook;
    return host;
}

}  // namespace larkspin::test
