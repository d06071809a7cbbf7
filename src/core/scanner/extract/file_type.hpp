#pragma once
// The display name of a file type, as the library shows it.
#include <optional>
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

// "MP3", "AAC" (raw AAC and MP4 alike), "FLAC" …; none for Musepack; a custom
// type gives its own name (`custom_name`).
std::optional<std::string_view> file_type_name(FileType type, std::string_view custom_name = {});

}  // namespace larkspin::scanner::extract
