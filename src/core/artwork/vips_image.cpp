#include "core/artwork/vips_image.hpp"

#include <atomic>
#include <mutex>

#include "core/artwork/image_library.hpp"

namespace larkspin::artwork {

namespace {

std::atomic<bool> g_vips_started{false};

}  // namespace

void shut_down_image_library() {
    static std::once_flag once;
    if (!g_vips_started.load()) return;
    std::call_once(once, [] { vips_shutdown(); });
}

}  // namespace larkspin::artwork

namespace larkspin::artwork::vips {

void ensure_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("larkspin");
        vips_cache_set_max(0);
        g_vips_started.store(true);
    });
}

std::string take_error() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace larkspin::artwork::vips
