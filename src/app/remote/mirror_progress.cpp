#include "app/remote/mirror_progress.hpp"

#include <algorithm>
#include <string>

#include "app/tasks/registry.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::remote::mirror {

namespace {

constexpr std::string_view kMirrorProgressEvent = "remote:mirror-progress";

struct MirrorProgress {
    std::string phase;
    std::int64_t done = 0;
    std::int64_t total = 0;
};
constexpr auto describe(wire::Tag<MirrorProgress>) {
    using T = MirrorProgress;
    return wire::record<T>("MirrorProgress", wire::field("phase", &T::phase), wire::field("done", &T::done),
                           wire::field("total", &T::total));
}

std::uint64_t count_or_zero(std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)); }

}  // namespace

void emit_progress(const framework::AppHandle& app, TaskHandle* task, std::string_view phase,
                   std::int64_t done, std::int64_t total) {
    app.emit(kMirrorProgressEvent, wire::to_json(MirrorProgress{std::string(phase), done, total}));
    if (task) task->set_progress(count_or_zero(done), count_or_zero(total));
}

}  // namespace larkspin::remote::mirror
