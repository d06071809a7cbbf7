#pragma once
// The names under which copies of server tracks are kept: the stream cache's
// copy of one rendition, the download of one track and the partial file a
// transfer writes first. Names come from digests, never from the server's text,
// so nothing a server sends can leave the folder.
#include <string>
#include <string_view>

namespace larkspin::remote_library::transfers {

// hex(BLAKE3("<id>:<format word>:<bitrate>")) + "." + the cleaned extension; the
// format word is "raw" (bitrate 0), "mp3" or "opus".
std::string stream_cache_name(std::string_view track_id, std::string_view format_word, std::uint32_t bitrate,
                            std::string_view extension);

// hex(BLAKE3(<id>)) + "." + the cleaned suffix ("bin" when nothing is left), so a
// track's download always has the same name.
std::string file_name_for(std::string_view track_id, std::string_view suffix);

// "<final name>.<16 hex digits>.in-flight", a fresh nonce from the clock, so two
// attempts never share a partial file.
std::string in_flight_name(std::string_view final_name);

}  // namespace larkspin::remote_library::transfers
