/*
 * Turns a walk's end into a value or an error, and a listing into itself or nothing, asking about
 * cancellation and offline mode at each call.
 */
#include "app/scan/walk_finish.hpp"

#include <utility>

#include "app/preferences/offline.hpp"
#include "app/tasks/registry.hpp"

namespace larkspin::scan {

namespace {

constexpr std::string_view kWalkTaskFailed = "walk task failed: ";

}  // namespace

bool network_source_gone(std::uint8_t source_state) noexcept {
    return offline::is_offline() || source_state >= kSourceUnreachableFrom;
}

tl::expected<WalkOutcome, AppError> walk_task_error(WalkTaskOutcome outcome) {
    // A walk that ended as Failed or Cancelled still counts as a value and passes through.
    if (!outcome) return tl::unexpected(AppError::other(std::string(kWalkTaskFailed) + outcome.error()));
    return std::move(*outcome);
}

std::optional<WalkOutcome::Listed> keep_unless_cancelled(std::optional<WalkOutcome::Listed> output,
                                                         const TaskHandle* task,
                                                         std::optional<std::uint8_t> source_state) {
    if (!output) return std::nullopt;
    if (task != nullptr && task->is_cancelled()) return std::nullopt;
    // With no state given, offline mode is not consulted; online, state 1 keeps the listing and 2
    // drops it.
    if (source_state && network_source_gone(*source_state)) return std::nullopt;
    return output;
}

}  // namespace larkspin::scan
