#include "core/scanner/extract/readers_prepared.hpp"

#include "core/media/ffmpeg/av_library.hpp"
#include "core/unicode/han_reading.hpp"

namespace larkspin::scanner::extract {

// The libraries that fail to open give their reason again to each reader, as
// they would without this.
void prepare_readers() {
    unicode::prepare_han_reading();
    (void)media::ffmpeg::av_library();
}

}  // namespace larkspin::scanner::extract
