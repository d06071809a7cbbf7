/*
 * Reports one step of the catalogue mirror twice, first as a JSON event for the interface, then as
 * counts on the task. The two are independent: the task is updated even when the event fails.
 */
#include "app/remote/mirror_progress.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "app/tasks/registry.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote::mirror {

namespace {

constexpr std::string_view kMirrorProgressEvent = "remote:mirror-progress";

struct CatalogueMirrorProgress {
    std::string phase;
    std::int64_t done = 0;
    std::int64_t total = 0;
};
constexpr auto describe(wire::Tag<CatalogueMirrorProgress>) {
    using T = CatalogueMirrorProgress;
    return wire::record<T>("CatalogueMirrorProgress", wire::field("phase", &T::phase), wire::field("done", &T::done),
                           wire::field("total", &T::total));
}

// The clamp has to come before the cast, since -1 cast directly would become 18446744073709551615.
std::uint64_t count_or_zero(std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)); }

}  // namespace

void report_progress(const framework::AppHandle& app, TaskHandle* task, std::string_view phase,
                   std::int64_t done, std::int64_t total) {
    try {
        app.emit(kMirrorProgressEvent, wire::to_json(CatalogueMirrorProgress{std::string(phase), done, total}));
    } catch (const std::exception&) {
        // Progress is advisory: a listener that fails on it must not end the walk.
    }
    // `task` may be null, and then only the event goes out.
    if (task) task->set_progress(count_or_zero(done), count_or_zero(total));
}

}  // namespace larkspin::remote::mirror
