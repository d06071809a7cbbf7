#pragma once
// The file extension that stands for an audio media type, used as the format hint
// of sources that come with a media type and no usable file name (podcast
// episodes, HTTP streams).
#include <optional>
#include <string>

namespace larkspin::media {

// One of "mp3", "m4a", "ogg", "wav", "flac", "opus" for a listed media type, its
// parameters after ";", surrounding white space and letter case not mattering;
// none for anything else.
std::optional<std::string> extension_for_content_type(const std::optional<std::string>& content_type);

}  // namespace larkspin::media
