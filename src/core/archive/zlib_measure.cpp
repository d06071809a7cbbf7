/*
 * Measures a zlib stream by inflating it repeatedly into one reused buffer and adding up the
 * output, until the stream ends, breaks or passes the limit.
 */
#include "core/archive/zlib_measure.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace larkspin::archive {

namespace {

// An inflate state's owner: inflateEnd on every way out.
class ZlibInflater {
public:
    ZlibInflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~ZlibInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    // zlib's internal state points back to its z_stream, and a copy would also end that state
    // twice.
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

ZlibMeasure measure_zlib(std::span<const std::uint8_t> input, std::uint64_t limit) {
    ZlibMeasure out;
    ZlibInflater inflater;
    if (!inflater.ok()) {
        out.damaged = true;
        return out;
    }
    z_stream& z = inflater.stream();
    // zlib counts input in 32-bit units; a frame never comes near that.
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
    std::array<Bytef, 65'536> scratch{};
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        out.bytes += scratch.size() - z.avail_out;
        if (out.bytes > limit) {
            // With a limit of 100,000, two full passes make 131,072, reported as 100,001. This
            // test precedes the damage check, so a stream that does both counts as past the limit.
            out.bytes = limit + 1;
            out.past_limit = true;
            return out;
        }
        if (result == Z_STREAM_END) return out;
        // Input used up with output room to spare means the stream was cut short; a full buffer
        // may have more output pending, so the loop goes on.
        if (result != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) {
            out.damaged = true;
            return out;
        }
    }
}

}  // namespace larkspin::archive
