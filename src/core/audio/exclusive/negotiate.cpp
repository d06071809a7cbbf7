/*
 * Turns a request into an ordered set of shapes and sample formats, then opens the device with the
 * first pair it takes. plan_attempts decides what to try, negotiate walks that plan, and attempt
 * probes one pair before opening it. Failures are gathered on the way: each is logged and noted,
 * the most telling reason is kept, and the caller gets a single refused error at the end.
 */
#include "core/audio/exclusive/negotiate.hpp"

#include <fmt/format.h>

#include "core/logging/log.hpp"

namespace larkspin::exclusive {

namespace {

constexpr const char* kNegotiateLogTarget = session::kLogTarget;

// Opens with the shape the probe accepted, which may differ from the requested one. If that open
// fails and the two differ, the requested shape gets one more try.
tl::expected<Negotiated, ExclusiveError> attempt(Device& device, const LayoutCandidate& c, ExclusiveSampleFormat format) {
    const std::string name(format_name(format));
    const WaveFormat requested = session::wave_format(format, c.sample_rate, c.channels);
    WaveFormat accepted;
    {
        auto client = device.activate();
        if (!client) return tl::unexpected(ExclusiveError::device("get IAudioClient (" + name + "): ", client.error()));
        auto probed = session::probe_support(**client, requested);
        if (!probed) return tl::unexpected(probe_rejection(format, probed.error()));
        accepted = *probed;
    }  // the probe's client is released before a stream is opened
    auto first = session::open_session(device, format, c.channels, accepted);
    if (first) return Negotiated{std::move(*first), c, format, accepted.channel_mask};
    // With an identical shape a retry would only repeat the same open, so the first error goes
    // back as it is.
    if (same_shape(accepted, requested) && accepted.format_tag == requested.format_tag) {
        return tl::unexpected(std::move(first.error()));
    }
    log::debug(kNegotiateLogTarget, "wasapi exclusive: init with the probe-accepted shape failed, retrying as requested",
               {{"format", name}, {"err", first.error().display()}});
    auto second = session::open_session(device, format, c.channels, requested);
    if (second) return Negotiated{std::move(*second), c, format, requested.channel_mask};
    // Both texts are kept, but an error has one kind, so the more telling of the two is chosen.
    return tl::unexpected(ExclusiveError::audio(
        name + " refused in both shapes \u2014 probe-accepted: " + first.error().text + "; as requested: " +
            second.error().text,
        more_telling(first.error().kind, second.error().kind)));
}

}  // namespace

// Unknown becomes Format because the refusal answered a format question; Busy, for one, passes
// through unchanged.
ExclusiveError probe_rejection(ExclusiveSampleFormat format, const DeviceError& e) {
    const ExclusiveRefusal said = e.refusal;
    std::string text = "is_supported rejected " + std::string(format_name(format)) + " in exclusive mode: " + e.text;
    return ExclusiveError::audio(std::move(text), said == ExclusiveRefusal::Unknown ? ExclusiveRefusal::Format : said);
}

tl::expected<NegotiationPlan, ExclusiveError> plan_attempts(Device& device, const std::optional<ExclusiveRequest>& request) {
    NegotiationPlan plan;
    // Checked first: the DoP shape is taken from the request as given, with no device query and no
    // other rate to fall back on. A request for 176400 without channels plans only 176400/2.
    // Dereferencing request is valid here since dop_mode is true only when it holds a value.
    if (dop_mode(request)) {
        plan.candidates.push_back({request->sample_rate, request->channels.value_or(2), "dop"});
        plan.formats.assign(kDopFormats.begin(), kDopFormats.end());
        return plan;
    }
    plan.candidates = layouts::candidates(device);
    if (plan.candidates.empty()) {
        return tl::unexpected(ExclusiveError::audio(
            "wasapi exclusive: device reported no usable sample rate / channel layout", ExclusiveRefusal::Format));
    }
    // Without a request the device's own order stands.
    if (request) plan.candidates = layouts::with_source_rate(plan.candidates, request->sample_rate);
    plan.formats.assign(kPcmFormats.begin(), kPcmFormats.end());
    return plan;
}

tl::expected<Negotiated, ExclusiveError> negotiate(Device& device, const NegotiationPlan& plan) {
    std::vector<std::string> notes;
    std::optional<ExclusiveRefusal> best;
    std::optional<ExclusiveError> last;
    for (const auto& c : plan.candidates) {
        // Formats form the inner loop, so one shape is tried in every planned format before the
        // next shape; three shapes and four formats mean up to twelve attempts.
        for (ExclusiveSampleFormat format : plan.formats) {
            auto result = attempt(device, c, format);
            if (result) return result;
            const ExclusiveError& err = result.error();
            const std::string display = err.display();
            log::debug(kNegotiateLogTarget, "wasapi exclusive candidate rejected; trying next",
                       {{"sample_rate", c.sample_rate},
                        {"channels", c.channels},
                        {"format", format_name(format)},
                        {"layout", c.origin},
                        {"err", display}});
            notes.push_back(
                fmt::format("{}@{}Hz/{}ch[{}]: {}", c.origin, c.sample_rate, c.channels, format_name(format), display));
            // Reason and text are tracked apart: best may stem from an early attempt while last is
            // the newest, so the final error can pair a reason and a text from different attempts.
            const ExclusiveRefusal reason = refusal_reason(err);
            if (!best || outranks_or_ties(reason, *best)) best = reason;
            last = err;
        }
    }
    std::string joined;
    for (const auto& n : notes) {
        if (!joined.empty()) joined += " | ";
        joined += n;
    }
    log::warn(kNegotiateLogTarget, "wasapi exclusive: no (rate, channels, format) combination was accepted",
              {{"candidates", layouts::describe(plan.candidates)},
               {"attempts", notes.size()},
               {"failures", joined}});
    // Reached with no error only when the plan had no shapes or no formats, so that no attempt
    // ran.
    if (!last) {
        return tl::unexpected(ExclusiveError::refused(ExclusiveRefusal::Unknown, "wasapi exclusive: nothing to try"));
    }
    return tl::unexpected(refused_from(*last, best.value_or(ExclusiveRefusal::Unknown)));
}

}  // namespace larkspin::exclusive
