#pragma once
// What the passes of one catalogue walk share: the application handle for its
// events, its task entry, the profile's client and pool, and the report the
// passes fill. Lives on the walk's stack for the walk's length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin {
class TaskHandle;
}
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::mirror {

struct WalkContext {
    const framework::AppHandle& app;
    TaskHandle* task;  // none without a task registry
    const remote::RemoteClient& client;
    db::Pool& pool;
    CatalogueMirrorReport& report;
};

// "remote:mirror-progress" with the phase and count (the walk never announces a
// total), and the task's progress.
void report_progress(const WalkContext& walk, std::string_view phase, std::int64_t done);

// One listing page: `path` with "offset" and "limit" appended, decoded as a
// list of T. A failure reads "<prefix>" followed by the client's error.
template <class T>
tl::expected<std::vector<T>, AppError> fetch_page(const remote::RemoteClient& client, std::string_view path,
                                                  std::int64_t offset, std::int64_t limit, std::string_view prefix) {
    const std::string target =
        std::string(path) + "?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
    auto page = client.fetch_json<std::vector<T>>(client.request("GET", target));
    if (!page) return tl::unexpected(AppError::other(std::string(prefix) + page.error().text()));
    return std::move(*page);
}

// The refusal of an id that cannot stand as one path segment.
AppError unusable_identifier();

}  // namespace larkspin::remote_library::mirror
