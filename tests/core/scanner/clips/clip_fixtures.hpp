#pragma once
// MP4 files for the clip tests: real ones made once per build by ffmpeg (video
// only, audio only, audio track first and video second, an MKV), and box trees
// built by hand for the shapes ffmpeg never writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test::clip_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline const std::vector<std::vector<std::string>>& commands() {
    static const std::vector<std::vector<std::string>> list = {
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=0.3:size=64x48:rate=10",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "video.mp4"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "aac",
         "audio.mp4"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-f", "lavfi", "-i",
         "testsrc=duration=0.3:size=64x48:rate=10", "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v", "libx264",
         "-pix_fmt", "yuv420p", "-movflags", "+faststart", "audio_then_video.mp4"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=0.3:size=64x48:rate=10",
         "-c:v", "mpeg4", "video.mkv"},
    };
    return list;
}

// The folder holding the ffmpeg-made files.
inline std::filesystem::path made_files() {
    const auto made = cached_fixture("scanner-clips", recipe_text(commands()), [](const std::filesystem::path& folder) {
        for (const auto& argv : commands())
            if (!run_tool(argv, folder)) return false;
        return true;
    });
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    return made.value_or(std::filesystem::path());
}

inline Bytes be32_bytes(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes box(std::string_view type, const std::vector<Bytes>& children) {
    Bytes content;
    for (const auto& c : children) content.insert(content.end(), c.begin(), c.end());
    Bytes out = be32_bytes(static_cast<std::uint32_t>(8 + content.size()));
    const Bytes t = text_bytes(type);
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The same box with a 64-bit size (header size field 1).
inline Bytes large_box(std::string_view type, const Bytes& content) {
    Bytes out = be32_bytes(1);
    const Bytes t = text_bytes(type);
    out.insert(out.end(), t.begin(), t.end());
    const Bytes high = be32_bytes(0);
    const Bytes low = be32_bytes(static_cast<std::uint32_t>(16 + content.size()));
    out.insert(out.end(), high.begin(), high.end());
    out.insert(out.end(), low.begin(), low.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes hdlr(std::string_view handler) {
    return box("hdlr", {Bytes(8, 0), text_bytes(handler), Bytes(12, 0), Bytes{0}});
}

inline Bytes stsd(std::string_view format) {
    return box("stsd", {Bytes(4, 0), be32_bytes(1), box(format, {Bytes(16, 0)})});
}

// A "trak" with its handler and its first sample format; `hdlr_last` puts the
// handler after the media information.
inline Bytes trak(std::string_view handler, std::string_view format, bool hdlr_last = false) {
    const Bytes minf = box("minf", {box("stbl", {stsd(format)})});
    const Bytes mdhd = box("mdhd", {Bytes(24, 0)});
    return box("trak", {box("tkhd", {Bytes(84, 0)}),
                        hdlr_last ? box("mdia", {mdhd, minf, hdlr(handler)}) : box("mdia", {mdhd, hdlr(handler), minf})});
}

inline Bytes ftyp() { return box("ftyp", {text_bytes("isom"), Bytes(4, 0), text_bytes("isommp41")}); }

}  // namespace larkspin::test::clip_fixtures
