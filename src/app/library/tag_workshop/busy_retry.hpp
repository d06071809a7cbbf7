#pragma once
// The workshop's retry of a database step that SQLite refused as busy or
// locked: the enrichment engine's write retry without the scan hold (the
// workshop never waits for the engine or for scans).
#include <type_traits>
#include <utility>

#include "app/enrichment/write_retry.hpp"

namespace larkspin::tag_workshop {

inline constexpr int kBusyAttempts = enrichment::engine::kWriteAttempts;
using enrichment::engine::is_busy_or_locked;

template <class Op>
auto with_busy_retry(Op&& op) -> std::invoke_result_t<Op&> {
    return enrichment::engine::retry_on_busy(false, std::forward<Op>(op));
}

}  // namespace larkspin::tag_workshop
