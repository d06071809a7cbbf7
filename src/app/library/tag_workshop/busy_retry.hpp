#pragma once
// The workshop's retry of a database step that SQLite refused as busy or
// locked: the application's write retry, which waits for no scan and no
// enrichment pass.
#include <type_traits>
#include <utility>

#include "app/db/write_retry.hpp"

namespace larkspin::tag_workshop {

inline constexpr int kBusyAttempts = write_retry::kWriteAttempts;
using write_retry::is_busy_or_locked;

template <class Op>
auto with_busy_retry(Op&& op) -> std::invoke_result_t<Op&> {
    return write_retry::retry_on_busy(std::forward<Op>(op));
}

}  // namespace larkspin::tag_workshop
