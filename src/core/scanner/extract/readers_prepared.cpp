#include "core/scanner/extract/readers_prepared.hpp"

#include "core/media/ffmpeg/av_library.hpp"

namespace larkspin::scanner::extract {

// The libraries that fail to open give their reason again to each reader, as
// they would without this.
void prepare_readers() {
    (void)media::ffmpeg::av_library();
}

}  // namespace larkspin::scanner::extract
