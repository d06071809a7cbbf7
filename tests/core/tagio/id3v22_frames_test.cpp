// Version 2.3 frame bytes laid out as version 2.2: ids and sizes shortened, the
// picture's MIME type turned into its image format, and frames version 2.2
// cannot hold (or that carry extra bytes it cannot mark) left out.
#include "core/tagio/id3v22_frames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::tagio {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes v23_frame(std::string_view id, std::string_view body, std::uint8_t format_flags = 0) {
    Bytes out(id.begin(), id.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    out.push_back(0);
    out.push_back(format_flags);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes v22_frame(std::string_view id, std::string_view body) {
    Bytes out(id.begin(), id.end());
    for (int shift = 16; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(Id3v22Frames, ShortensIdsAndSizesAndConvertsPictures) {
    using namespace std::string_literals;
    const Bytes v23 = joined({
        v23_frame("TIT2", "\0Title"s),
        v23_frame("TDRC", "\0" "2001"s),                 // no version 2.2 frame: left out
        v23_frame("TPE1", "\0Zipped"s, 0x80),            // compressed: left out
        v23_frame("APIC", "\0image/jpeg\0\x03\0data"s),
        v23_frame("APIC", "\0image/webp\0\x00\0x"s),
        v23_frame("TXXX", "\0MusicBrainz Album Id\0abc"s),
        Bytes(4, 0),                                     // padding ends the frames
        v23_frame("TALB", "\0after padding"s),
    });
    const auto v22 = id3v22_frames_from_v23(v23);
    ASSERT_TRUE(v22);
    EXPECT_EQ(*v22, joined({
                        v22_frame("TT2", "\0Title"s),
                        v22_frame("PIC", "\0JPG\x03\0data"s),
                        v22_frame("PIC", "\0WEB\x00\0x"s),
                        v22_frame("TXX", "\0MusicBrainz Album Id\0abc"s),
                    }));
    EXPECT_EQ(id3v22_frame_id("TYER"), std::optional<std::string_view>("TYE"));
    EXPECT_EQ(id3v22_frame_id("TDRC"), std::nullopt);
}

TEST(Id3v22Frames, AFrameTooLargeForThreeSizeBytesFailsTheWhole) {
    const Bytes v23 = v23_frame("TIT2", std::string(0x1000000, 'a'));
    EXPECT_FALSE(id3v22_frames_from_v23(v23));
}

}  // namespace
}  // namespace larkspin::tagio
