/*
 * Turns the outcome of one plug-in call into its JSON text or into nothing, with one warning for
 * each way of failing. The header's answer_as calls it first, parses the text it gets, and reuses
 * the "failed" message when parsing fails.
 */
#include "app/library/media/plugin_outcome.hpp"

#include <utility>
#include <variant>

#include "core/base/overloaded.hpp"

namespace larkspin::library::plugin_outcome {

std::optional<std::string> answer_json(plugins::EnricherOutcome&& outcome, const Texts& texts) {
    using Outcome = plugins::EnricherOutcome;
    // A reference is enough: the visit moves only from the result and leaves the id intact.
    const std::string& plugin_id = outcome.plugin_id;
    // There is no catch-all handler, so an alternative added to the result must be handled here
    // before this compiles.
    return std::visit(
        Overloaded{
            [&](Outcome::Answered& a) -> std::optional<std::string> { return std::move(a.json); },
            [&](Outcome::Failed& f) -> std::optional<std::string> {
                log::warn(texts.target, texts.failed, {{"plugin_id", plugin_id}, {"err", f.error.message}});
                return std::nullopt;
            },
            [&](Outcome::TimedOut&) -> std::optional<std::string> {
                log::warn(texts.target, texts.timed_out, {{"plugin_id", plugin_id}});
                return std::nullopt;
            },
            [&](Outcome::Panicked& p) -> std::optional<std::string> {
                log::warn(texts.target, texts.panicked, {{"plugin_id", plugin_id}, {"e", p.error}});
                return std::nullopt;
            },
            [&](Outcome::JoinFailed& j) -> std::optional<std::string> {
                log::warn(texts.target, texts.join_failed, {{"e", j.error}});
                return std::nullopt;
            },
        },
        outcome.result);
}

}  // namespace larkspin::library::plugin_outcome
