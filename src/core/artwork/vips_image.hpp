#pragma once
// Module-private: the image library's start-up and a small owner for its image
// handles. Included only by the .cpp files that decode or encode pictures.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/artwork/vips_library.hpp"

namespace larkspin::artwork::vips {

// Opens and starts the image library once for the process; any thread. Or the
// sentence saying why it cannot be, for the caller's own error. Decoded images
// are not cached between operations: pictures are converted once and dropped.
tl::expected<void, std::string> ensure_started();

// The functions of the library; only once ensure_started() has succeeded (every
// image handle comes from it, so code given an image may call them).
const Library& lib();

// Owns one reference of a VipsImage.
class Image {
public:
    Image() = default;
    explicit Image(VipsImage* image) : image_(image) {}
    Image(Image&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}
    Image& operator=(Image&& other) noexcept {
        std::swap(image_, other.image_);
        return *this;
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (image_ != nullptr) g_object_unref(image_);
    }
    VipsImage* get() const { return image_; }
    VipsImage** out() { return &image_; }
    explicit operator bool() const { return image_ != nullptr; }

private:
    VipsImage* image_ = nullptr;
};

// Runs one operation that writes into a fresh image and makes that the current
// one; false on failure (the current image stays).
template <class Op>
bool step(Image& current, Op op) {
    Image next;
    if (op(current.get(), next.out()) != 0 || !next) return false;
    current = std::move(next);
    return true;
}

// From now on, every evaluation of `image` (its decode included) and of the
// images computed from it while it lives fails with the library's "killed"
// error, at the end of a strip or tile, once `stop` is requested. The library
// checks between the strips its own worker hands back, so a computation of a
// few strips may run to its end all the same: the long ones are those cut short.
// A copy computed into memory starts afresh once its source is dropped: watch
// the copy too. Nothing when the token can never be stopped; the token is kept
// with the image.
void give_up_on_stop(VipsImage* image, std::stop_token stop);

// The library's error text since the last call, then cleared.
std::string take_error();

// Every pixel of `image`, rows top to bottom, computed on the calling thread;
// none when the library fails (its text is left for take_error). Unlike
// vips_image_write_to_memory, no worker thread of the library writes the bytes
// and hands them over under locks that the thread sanitizer cannot see.
std::optional<std::vector<std::uint8_t>> pixels_of(VipsImage* image);

// Whether every pixel of `image` computes, a strip of rows at a time from the
// top on the calling thread, with nothing kept: a picture cut short or damaged
// fails here (its text is left for take_error) without its decoded pixels ever
// being held whole. Suits an image loaded for sequential access.
bool decodes_every_row(VipsImage* image);

}  // namespace larkspin::artwork::vips
