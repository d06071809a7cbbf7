/*
 * Reads the server's lyric list through the wire codec, guided by the header's describe overloads.
 */
#include "app/lyrics/companion_lyrics_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::lyrics {

tl::expected<LyricsListDto, std::string> LyricsListDto::from_json(std::string_view text) {
    return wire::from_json<LyricsListDto>(text);
}

}  // namespace larkspin::lyrics
