/*
 * Names, prints and classifies commands by which variant alternative they hold. Names come from a
 * table indexed by the variant number, and command_text adds the payload that may be logged. The
 * classifying functions at the end share load_intent, so what counts as a load is decided in one
 * place.
 */
#include "core/audio/engine/command.hpp"

#include "core/audio/source_opener.hpp"
#include "core/base/error.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <type_traits>

namespace larkspin::audio {
namespace {

constexpr std::array<std::string_view, 23> kNames = {
    "Load",           "Pause",                 "Resume",             "Stop",          "Unload",
    "Seek",           "SetVolume",             "SetNormalize",       "SetMono",       "SetCrossfade",
    "SetReplayGain",  "SetGapless",            "SetSpeed",           "SetEpisodeSpeed", "SetKeepPitch",
    "SetPitchSemitones", "SetBalance",         "SetStereoWidth",     "SetNextTrack",  "ClearNextTrack",
    "SwapProducer",   "PlayTestTone",          "Shutdown"};
// Catches a variant added without a name, but not a swapped pair: the names must be kept in the
// order of AudioCmd::Variant by hand.
static_assert(std::variant_size_v<AudioCmd::Variant> == kNames.size());

// Joins several lambdas into one visitor: the using line puts their call operators into one
// overload set, from which the held type picks.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Shortest decimal that reads back as the same float, never with an exponent
// (1.0 is "1").
std::string float_text(float v) {
    // 64 characters hold any finite float in this form: the largest has 39 digits before the
    // point, and the smallest needs about 45 after it.
    std::array<char, 64> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    if (ec != std::errc{}) return "NaN";
    return {buf.data(), end};
}

// A bool takes this overload rather than the integral template below, which would print 1 or 0.
std::string value_text(bool v) { return v ? "true" : "false"; }
std::string value_text(float v) { return float_text(v); }
template <class I>
    requires std::is_integral_v<I>
std::string value_text(I v) {
    return std::to_string(v);
}

}  // namespace

std::string_view variant_name(const AudioCmd& cmd) noexcept { return kNames[cmd.number()]; }

// SetVolume with 0.5 becomes SetVolume(0.5). A load's text comes from its opener, or is the bare
// name without one. Alternatives with no lambda of their own reach the generic one, so a new
// command with a payload logs just its name until it gets a lambda.
std::string command_text(const AudioCmd& cmd) {
    using C = AudioCmd;
    const std::string name(variant_name(cmd));
    return std::visit(
        Overloaded{
            [&](const C::Seek& c) { return name + "(" + value_text(c.position_ms) + ")"; },
            [&](const C::SetVolume& c) { return name + "(" + value_text(c.volume) + ")"; },
            [&](const C::SetNormalize& c) { return name + "(" + value_text(c.on) + ")"; },
            [&](const C::SetMono& c) { return name + "(" + value_text(c.on) + ")"; },
            [&](const C::SetCrossfade& c) { return name + "(" + value_text(c.ms) + ")"; },
            [&](const C::SetReplayGain& c) { return name + "(" + value_text(c.on) + ")"; },
            [&](const C::SetGapless& c) { return name + "(" + value_text(c.on) + ")"; },
            [&](const C::SetSpeed& c) { return name + "(" + value_text(c.speed) + ")"; },
            [&](const C::SetEpisodeSpeed& c) { return name + "(" + value_text(c.speed) + ")"; },
            [&](const C::SetKeepPitch& c) { return name + "(" + value_text(c.on) + ")"; },
            [&](const C::SetPitchSemitones& c) { return name + "(" + value_text(c.semitones) + ")"; },
            [&](const C::SetBalance& c) { return name + "(" + value_text(c.balance) + ")"; },
            [&](const C::SetStereoWidth& c) { return name + "(" + value_text(c.percent) + ")"; },
            [&](const C::SetNextTrack& c) {
                return name + " { after: " + std::to_string(c.after) + ", track_id: " + std::to_string(c.info.track_id) +
                       " }";
            },
            [&](const C::ClearNextTrack& c) { return name + " { after: " + std::to_string(c.after) + " }"; },
            [&](const C::SwapProducer&) { return name + "(<producer>)"; },
            [&](const C::Load& c) { return c.opener ? c.opener->log_text(c.info, c.intent) : name; },
            [&](const auto&) { return name; },
        },
        cmd.value);
}

bool is_load(const AudioCmd& cmd) noexcept { return load_intent(cmd).has_value(); }

// A load with intent 0 still returns a value, so callers must test for presence, not for a
// non-zero number.
std::optional<std::uint64_t> load_intent(const AudioCmd& cmd) noexcept {
    using C = AudioCmd;
    if (const auto* c = cmd.as<C::Load>()) return c->intent;
    return std::nullopt;
}

PausedEffect paused_effect(const AudioCmd& cmd) noexcept {
    if (is_load(cmd) || cmd.as<AudioCmd::Resume>()) return PausedEffect::Clears;
    if (cmd.as<AudioCmd::Pause>()) return PausedEffect::Sets;
    // Stop and Unload end up here too: they end the source but do not touch the flag.
    return PausedEffect::Leaves;
}

bool ends_current_source(const AudioCmd& cmd, std::uint64_t newest_intent) noexcept {
    // With newest_intent 5, a load with intent 5 or 6 ends the source, while one with 4 has been
    // overtaken and does not.
    if (const auto intent = load_intent(cmd)) return *intent >= newest_intent;
    return cmd.as<AudioCmd::Stop>() || cmd.as<AudioCmd::Unload>() || cmd.as<AudioCmd::Shutdown>();
}

}  // namespace larkspin::audio
