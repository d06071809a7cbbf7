#pragma once
#include <string>

namespace larkspin::audio_format::opus {

// libopus's text for an error code, or "unknown opus error" when that text is
// not valid UTF-8.
std::string error_text(int code);

}  // namespace larkspin::audio_format::opus
