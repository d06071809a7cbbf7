/*
 * Tidies parsed playlist entries for use as stations: entries without an http or https address are
 * dropped, the others keep their order, with trimmed addresses and shortened titles.
 */
#include "app/radio/station_entries.hpp"

#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::radio {
namespace {

// The byte length of the first `chars` UTF-8 characters of `text`.
std::size_t station_prefix_bytes(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. With "aéb" and two
        // characters, "b" at byte 3 is the third start, so 3 is answered and "é" stays whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (seen == chars) return at;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

std::string clip_title(std::string_view text) {
    return std::string(text.substr(0, station_prefix_bytes(text, kStationTitleMaxChars)));
}

std::vector<radio_playlist::PlaylistFileEntry> keep_stream_entries(
    std::vector<radio_playlist::PlaylistFileEntry> entries) {
    std::vector<radio_playlist::PlaylistFileEntry> kept;
    for (auto& entry : entries) {
        if (!text::is_http_url(entry.url)) continue;
        entry.url = std::string(text::trim_white_space(entry.url));
        if (entry.title) entry.title = clip_title(*entry.title);
        kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace larkspin::radio
