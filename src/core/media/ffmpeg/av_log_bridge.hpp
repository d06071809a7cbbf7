#pragma once
// The callback through which FFmpeg's own log lines reach the program's log.
#include <cstdarg>

namespace larkspin::media::ffmpeg {

// Writes FFmpeg's errors to the program's log as warnings and its warnings as
// debug lines, naming the component that raised them; drops everything less
// severe. Installed by the library loader as soon as FFmpeg is opened; FFmpeg
// may call it from any thread.
void forward_av_log(void* avcl, int level, const char* fmt, va_list args);

}  // namespace larkspin::media::ffmpeg
