/*
 * Filters playlist entries down to those with an http(s) address, then trims the address and
 * shortens the title of each one kept.
 */
#include "app/library/services/picks/station_entries.hpp"

#include "core/text/http_url.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::library::station_playlist {
namespace {

// The byte length of the first `chars` UTF-8 characters of `text`.
std::size_t station_prefix_bytes(std::string_view text, std::size_t chars) {
    std::size_t at = 0;
    std::size_t seen = 0;
    while (at < text.size()) {
        // Bytes of the form 10xxxxxx continue a character; any other byte starts one. The cut
        // falls only on a start, so no character is split: for "aéb" and 2 it is byte 3.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (seen == chars) return at;
            ++seen;
        }
        ++at;
    }
    return at;
}

}  // namespace

std::vector<StationEntry> keep_stream_entries(std::vector<StationEntry> entries) {
    std::vector<StationEntry> kept;
    for (auto& entry : entries) {
        if (!text::is_http_url(entry.address)) continue;
        entry.address = std::string(text::trim_white_space(entry.address));
        if (entry.title) entry.title->resize(station_prefix_bytes(*entry.title, kStationTitleMaxChars));
        kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace larkspin::library::station_playlist
