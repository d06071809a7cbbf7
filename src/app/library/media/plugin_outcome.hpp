#pragma once
// What a lookup takes from one plug-in's outcome: the answer's value, read as
// `T`; every other outcome, and an answer that does not read as `T`, is logged
// at warning level with the lookup's own texts and skipped.
#include <optional>
#include <string>
#include <string_view>

#include "core/logging/log.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::plugin_outcome {

struct Texts {
    std::string_view target;
    std::string_view failed;       // with "plugin_id" and "err"
    std::string_view timed_out;    // with "plugin_id"
    std::string_view panicked;     // with "plugin_id" and "e"
    std::string_view join_failed;  // with "e"
};

// The answer's JSON; none (logged) for the other outcomes.
std::optional<std::string> answer_json(plugins::EnricherOutcome&& outcome, const Texts& texts);

template <class T>
std::optional<T> answer_as(plugins::EnricherOutcome&& outcome, const Texts& texts) {
    const std::string plugin_id = outcome.plugin_id;
    auto json = answer_json(std::move(outcome), texts);
    if (!json) return std::nullopt;
    auto read = wire::from_json<T>(*json);
    if (!read) {
        log::warn(texts.target, texts.failed, {{"plugin_id", plugin_id}, {"err", read.error()}});
        return std::nullopt;
    }
    return std::move(*read);
}

}  // namespace larkspin::library::plugin_outcome
