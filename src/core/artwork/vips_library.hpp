#pragma once
// Module-private: the image library, opened on the first picture operation
// instead of being linked into the program. It brings about a hundred shared
// libraries of its own (every codec and renderer its distribution builds it
// with), and binding them slowed every start of the program and of every test
// process, most of which never decode a picture. Only its header is needed to
// build: the functions are looked up once, here. GLib and GObject stay linked
// (other libraries of the program load them anyway), so reference counting and
// freeing of the library's buffers call them directly.
// Included only by the .cpp files that call the library.
#include <vips/vips.h>

#include <string>

#include <tl/expected.hpp>

namespace larkspin::artwork::vips {

// The library's functions that the program calls. Those taking options keep
// their variadic type: the option list ends with a null pointer, as ever.
struct Library {
    // Start-up, configuration and the end of the process.
    decltype(&vips_init) init = nullptr;
    decltype(&vips_shutdown) shutdown = nullptr;
    decltype(&vips_cache_set_max) cache_set_max = nullptr;
    decltype(&vips_concurrency_set) concurrency_set = nullptr;
    decltype(&vips_block_untrusted_set) block_untrusted_set = nullptr;
    decltype(&vips_operation_block_set) operation_block_set = nullptr;
    // Errors.
    decltype(&vips_error_buffer) error_buffer = nullptr;
    decltype(&vips_error_clear) error_clear = nullptr;
    // Images and their headers.
    decltype(&vips_image_new_from_memory) image_new_from_memory = nullptr;
    decltype(&vips_image_new_from_memory_copy) image_new_from_memory_copy = nullptr;
    decltype(&vips_image_copy_memory) image_copy_memory = nullptr;
    decltype(&vips_image_get_width) image_get_width = nullptr;
    decltype(&vips_image_get_height) image_get_height = nullptr;
    decltype(&vips_image_get_bands) image_get_bands = nullptr;
    decltype(&vips_image_get_format) image_get_format = nullptr;
    decltype(&vips_image_hasalpha) image_hasalpha = nullptr;
    decltype(&vips_format_sizeof) format_sizeof = nullptr;
    // Giving up an evaluation under way.
    decltype(&vips_image_set_progress) image_set_progress = nullptr;
    decltype(&vips_image_set_kill) image_set_kill = nullptr;
    // Pixels computed on the calling thread.
    decltype(&vips_region_new) region_new = nullptr;
    decltype(&vips_region_prepare) region_prepare = nullptr;
    // Loaders and savers.
    decltype(&vips_pngload) pngload = nullptr;
    decltype(&vips_jpegload) jpegload = nullptr;
    decltype(&vips_gifload) gifload = nullptr;
    decltype(&vips_webpload) webpload = nullptr;
    decltype(&vips_tiffload) tiffload = nullptr;
    decltype(&vips_pngload_buffer) pngload_buffer = nullptr;
    decltype(&vips_jpegload_buffer) jpegload_buffer = nullptr;
    decltype(&vips_gifload_buffer) gifload_buffer = nullptr;
    decltype(&vips_webpload_buffer) webpload_buffer = nullptr;
    decltype(&vips_svgload_buffer) svgload_buffer = nullptr;
    decltype(&vips_jpegsave_buffer) jpegsave_buffer = nullptr;
    decltype(&vips_pngsave_buffer) pngsave_buffer = nullptr;
    // Operations.
    decltype(&vips_autorot) autorot = nullptr;
    decltype(&vips_bandjoin_const1) bandjoin_const1 = nullptr;
    decltype(&vips_cast_uchar) cast_uchar = nullptr;
    decltype(&vips_colourspace) colourspace = nullptr;
    decltype(&vips_copy) copy = nullptr;
    decltype(&vips_embed) embed = nullptr;
    decltype(&vips_extract_area) extract_area = nullptr;
    decltype(&vips_extract_band) extract_band = nullptr;
    decltype(&vips_gravity) gravity = nullptr;
    decltype(&vips_premultiply) premultiply = nullptr;
    decltype(&vips_unpremultiply) unpremultiply = nullptr;
    decltype(&vips_resize) resize = nullptr;
};

// The library, opened and started (vips_init, one thread per operation, no
// operation cache, only the program's own loaders allowed) on the first call from
// any thread, and kept until the process ends; or the sentence saying why it
// could not be opened or started, which every later call gives again.
const tl::expected<Library, std::string>& library();

// Whether library() has opened and started the library; never opens it.
bool library_started();

}  // namespace larkspin::artwork::vips
