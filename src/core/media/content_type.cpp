/*
 * Reduces a media type to its bare lower-case name and looks that up in a fixed table, giving none
 * when nothing matches.
 */
#include "core/media/content_type.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/base/strings.hpp"

namespace larkspin::media {

std::optional<std::string> extension_for_content_type(const std::optional<std::string>& content_type) {
    if (!content_type) return std::nullopt;
    const std::string_view whole = *content_type;
    // Without a ";" find gives npos and substr keeps the whole text; "Audio/OGG; codecs=opus"
    // becomes "audio/ogg" and so gives "ogg".
    const std::string type = base::to_lower_ascii(base::trim(whole.substr(0, whole.find(';'))));
    if (type.empty()) return std::nullopt;
    // Names must be in lower case to match. The size has to follow the rows: too few rows would
    // leave empty pairs at the end.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTable{{
        {"audio/mpeg", "mp3"},       {"audio/mp3", "mp3"},      {"audio/mpeg3", "mp3"},   {"audio/x-mpeg", "mp3"},
        {"audio/mp4", "m4a"},        {"audio/m4a", "m4a"},      {"audio/x-m4a", "m4a"},   {"audio/aac", "m4a"},
        {"audio/mp4a-latm", "m4a"},  {"audio/ogg", "ogg"},      {"audio/vorbis", "ogg"},  {"application/ogg", "ogg"},
        {"audio/wav", "wav"},        {"audio/wave", "wav"},     {"audio/x-wav", "wav"},   {"audio/flac", "flac"},
        {"audio/x-flac", "flac"},    {"audio/opus", "opus"},
    }};
    for (const auto& [name, ext] : kTable)
        if (type == name) return std::string(ext);
    return std::nullopt;
}

}  // namespace larkspin::media
