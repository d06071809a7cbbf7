#include "core/artwork/vips_image.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace larkspin::artwork::vips {

namespace {

// The library runs an image's "eval" handler on threads of its own pool, handing
// them work through futexes that no thread checker sees. Every step of a stop
// watch's life (made, read, freed) passes this count, whose read-modify-writes
// order them where a checker can see it; it is static, so nothing races with
// its own making.
std::atomic<std::uint64_t> watch_steps{0};

void watch_step() noexcept { watch_steps.fetch_add(1, std::memory_order_acq_rel); }

// The library calls this after each strip or tile of an evaluation, on the
// thread that runs it, and checks the kill of the image being computed (the
// progress record's own) right afterwards on that thread: the flag is never
// written under a thread that reads it.
void kill_once_stopped(VipsImage* /*signalled*/, VipsProgress* progress, gpointer stop) {
    watch_step();
    const bool stopped = static_cast<const std::stop_token*>(stop)->stop_requested();
    watch_step();
    if (stopped) lib().image_set_kill(progress->im, TRUE);
}

void free_stop_token(gpointer stop, GClosure* /*closure*/) {
    watch_step();
    delete static_cast<std::stop_token*>(stop);
}

}  // namespace

void give_up_on_stop(VipsImage* image, std::stop_token stop) {
    if (!stop.stop_possible()) return;
    // Progress is reported on the most downstream image that asked for it, so
    // each image computed from this one reports here unless it asks itself.
    lib().image_set_progress(image, TRUE);
    auto* watched = new std::stop_token(std::move(stop));
    watch_step();
    g_signal_connect_data(image, "eval", G_CALLBACK(kill_once_stopped), watched, free_stop_token, GConnectFlags{});
}

tl::expected<void, std::string> ensure_started() {
    const auto& opened = library();
    if (!opened) return tl::unexpected(opened.error());
    return {};
}

const Library& lib() {
    const auto& opened = library();
    if (!opened) {
        // A caller skipped ensure_started(): no image can exist, so this is a
        // fault of the program, not of the picture.
        std::fprintf(stderr, "larkspin: the image library was used without being opened: %s\n", opened.error().c_str());
        std::abort();
    }
    return *opened;
}

std::string take_error() {
    if (!library_started()) return {};
    std::string text = lib().error_buffer();
    lib().error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::optional<std::vector<std::uint8_t>> pixels_of(VipsImage* image) {
    VipsRegion* region = lib().region_new(image);
    if (region == nullptr) return std::nullopt;
    VipsRect whole{0, 0, lib().image_get_width(image), lib().image_get_height(image)};
    std::optional<std::vector<std::uint8_t>> pixels;
    if (lib().region_prepare(region, &whole) == 0) {
        // The address VIPS_REGION_ADDR works out. The macro reads a table inside
        // the library, which the program no longer links, so the size of a
        // sample is asked of the library instead.
        const auto pel = static_cast<std::ptrdiff_t>(lib().image_get_bands(image)) *
                         static_cast<std::ptrdiff_t>(lib().format_sizeof(lib().image_get_format(image)));
        const auto row = static_cast<std::size_t>(pel) * static_cast<std::size_t>(whole.width);
        pixels.emplace();
        pixels->reserve(row * static_cast<std::size_t>(whole.height));
        for (int y = 0; y < whole.height; ++y) {
            const VipsPel* start = region->data +
                                   static_cast<std::ptrdiff_t>(y - region->valid.top) * region->bpl +
                                   static_cast<std::ptrdiff_t>(whole.left - region->valid.left) * pel;
            pixels->insert(pixels->end(), start, start + row);
        }
    }
    g_object_unref(region);
    return pixels;
}

bool decodes_every_row(VipsImage* image) {
    // About a mebibyte of decoded rows per strip, at least one row.
    constexpr std::uint64_t kStripBytes = 1u << 20;
    const int width = lib().image_get_width(image);
    const int height = lib().image_get_height(image);
    const auto row_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(lib().image_get_bands(image)) *
                           static_cast<std::uint64_t>(lib().format_sizeof(lib().image_get_format(image)));
    const int strip = static_cast<int>(std::clamp<std::uint64_t>(kStripBytes / std::max<std::uint64_t>(row_bytes, 1), 1,
                                                                 static_cast<std::uint64_t>(std::max(height, 1))));
    VipsRegion* region = lib().region_new(image);
    if (region == nullptr) return false;
    bool decoded = true;
    for (int top = 0; decoded && top < height; top += strip) {
        VipsRect rows{0, top, width, std::min(strip, height - top)};
        decoded = lib().region_prepare(region, &rows) == 0;
    }
    g_object_unref(region);
    return decoded;
}

}  // namespace larkspin::artwork::vips
