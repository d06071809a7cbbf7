#include "core/artwork/vips_image.hpp"

#include <mutex>

namespace larkspin::artwork::vips {

void ensure_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("larkspin");
        vips_cache_set_max(0);
    });
}

std::string take_error() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace larkspin::artwork::vips
