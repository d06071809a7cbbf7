// The decoder's own output switch: before a stream plays, the output is made to
// fit it. DSD goes out as DoP only on an exclusive output that takes the carrier
// rate; a device that refuses gets a plain output and the decoder converts DSD to
// PCM instead.
#include "core/audio/output/switching.hpp"

#include "core/logging/log.hpp"

namespace larkspin::output {

namespace {

bool asks_for_dop(const std::optional<StreamFormat>& request) { return request && request->dop; }

// Whether the open output already plays `request` as the last stream asked: the
// same DoP carrier, or plain PCM at the last stream rate (or at any rate when the
// request names none).
bool open_output_fits(const OutputHandle& open, const std::optional<StreamFormat>& request, std::uint32_t last_rate) {
    if (open.dop)
        return asks_for_dop(request) && request->rate == open.dop_rate && request->channels == open.dop_channels &&
               request->rate == last_rate;
    return !asks_for_dop(request) && (!request || request->rate == last_rate);
}

}  // namespace

SwitchOutcome OutputSwitch::install_for_stream(OutputHandle opened, const std::optional<StreamFormat>& asked,
                                               bool exclusive) {
    SwitchOutcome outcome{std::move(opened.producer), opened.dop};
    slot_ = std::move(opened);
    exclusive_engaged = slot_->exclusive;
    if (engine_.announce) engine_.announce(*slot_, asked, exclusive);
    return outcome;
}

tl::expected<SwitchOutcome, CoreError> OutputSwitch::switch_for_stream(std::optional<StreamFormat>& request) {
    const bool exclusive = exclusive_requested.load();
    // DoP is only tried on an exclusive output; the stream then plays as PCM.
    if (asks_for_dop(request) && !exclusive) request.reset();

    std::lock_guard lock(lock_);
    if (slot_ && open_output_fits(*slot_, request, stream_rate.load())) return SwitchOutcome{std::nullopt, slot_->dop};

    const auto target = current_target();
    // The decoder is between streams: nothing plays from the old output, and an
    // exclusive device must be released before it opens again.
    if (slot_) {
        slot_->close();
        slot_.reset();
    }
    if (asks_for_dop(request)) {
        auto opened = engine_.open(target, exclusive, request);
        if (opened) {
            auto outcome = install_for_stream(std::move(*opened), request, exclusive);
            log::info(kOutputLogTarget, "DoP output engaged",
                      {{"rate", request->rate}, {"channels", slot_->dop_channels}});
            return outcome;
        }
        log::warn(kOutputLogTarget, "DoP output refused by device; falling back to DSD -> PCM",
                  {{"err", opened.error().to_string()}, {"rate", request->rate}});
    }
    const std::optional<StreamFormat> plain = asks_for_dop(request) ? std::nullopt : request;
    auto opened = engine_.open(target, exclusive, plain);
    if (!opened) {
        slot_empty();
        return tl::unexpected(opened.error());
    }
    // Announced with the request as it came, so a refused DoP is told as such.
    return install_for_stream(std::move(*opened), request, exclusive);
}

}  // namespace larkspin::output
