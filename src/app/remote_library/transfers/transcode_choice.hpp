#pragma once
// Whether the profile wants server tracks transcoded, to which format and at
// which bitrate. Read afresh from the profile's settings on every call; a value
// that cannot be read or makes no sense falls back, never fails.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::db {
class Pool;
}

namespace larkspin::remote_library::transfers {

enum class TranscodeFormat : std::uint8_t { Mp3, Opus };

// "mp3" or "opus": the word the server and the stream cache names use.
std::string_view wire_name(TranscodeFormat format) noexcept;

struct TranscodeChoice {
    TranscodeFormat format = TranscodeFormat::Mp3;
    std::uint32_t bitrate_kbps = 0;

    bool operator==(const TranscodeChoice&) const = default;
};

// The format of a setting's text (trimmed, exact and case-sensitive); none
// streams the original.
std::optional<TranscodeFormat> parse_transcode_format(std::string_view text);
// The bitrate of a setting's text for `format`: an unsigned 32-bit decimal
// (one leading "+" allowed) held to 32..512; none or anything else gives the
// format's default.
std::uint32_t parse_transcode_bitrate(std::optional<std::string_view> text, TranscodeFormat format);

// The profile's choice; the bitrate setting is read only when a format is set.
// Read failures count as unset. Blocking.
std::optional<TranscodeChoice> transcode_choice(db::Pool& pool);

}  // namespace larkspin::remote_library::transfers
