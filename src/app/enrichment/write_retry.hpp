#pragma once
// How the enrichment engine writes: the application's write retry
// (app/db/write_retry.hpp), and with the hold switch on every attempt first
// waits until no folder scan runs. Blocking.
#include <chrono>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/db/write_retry.hpp"
#include "app/enrichment/engine_context.hpp"

namespace larkspin::enrichment::engine {

// Between two looks at the scan count and the stop and cancel flags.
inline constexpr std::chrono::milliseconds kScanHoldPoll{250};

// Returns once no folder scan runs, or when the background pass was told to
// stop or cancel; it looks again every 250 ms.
void wait_until_clear();

// write_retry::write_retrying with the context's hold switch.
template <class Operation>
auto with_write_retry(const EngineContext& context, db::Pool& pool, Operation&& operation) {
    return write_retry::write_retrying(pool, operation, [&context] {
        if (context.hold) wait_until_clear();
    });
}

// with_write_retry on the context's profile. A profile that is no longer active
// fails at once, unretried.
template <class Operation>
auto profile_write(const EngineContext& context, Operation&& operation)
    -> tl::expected<typename std::invoke_result_t<Operation&, db::SqliteConnection&>::value_type, AppError> {
    auto repo = profile_repo(context);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    return with_write_retry(context, **repo, operation);
}

}  // namespace larkspin::enrichment::engine
