// The guarded readers behind a probe built here the way the process-wide one is:
// the framework's entries, then the guarded entries in the Preferred tier.
#include <gtest/gtest.h>

#include <cstring>

#include "core/audio_format/chapter_guard/aiff_splice.hpp"
#include "core/audio_format/chapter_guard/guarded_aiff_reader.hpp"
#include "core/audio_format/chapter_guard/registration.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/probe.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/byte_files.hpp"

namespace larkspin::audio_format::chapter_guard {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
using test::cat;
// Most significant byte first: 1,009 becomes 0, 0, 3, 0xF1.
Bytes be32(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
// Stores seven bits per byte, so 200 becomes 0, 0, 1, 72. Values of 2^28 and above would lose
// their top bits.
Bytes sync_safe(std::uint32_t v) {
    return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F), std::uint8_t((v >> 7) & 0x7F), std::uint8_t(v & 0x7F)};
}
// The stored size covers the payload alone, not the ten bytes of ID, size and flags before it.
Bytes frame(std::string_view id, const Bytes& payload) {
    return cat({text(id), sync_safe(static_cast<std::uint32_t>(payload.size())), Bytes{0, 0}, payload});
}
// The leading 3 marks the text as UTF-8.
Bytes tit2() { return frame("TIT2", cat({Bytes{3}, text("Guarded")})); }
// The payload is a zero-terminated element ID, 16 bytes of times and offsets, and then embedded
// frames. Passing another chap() as sub is what produces nesting.
Bytes chap(const Bytes& sub) { return frame("CHAP", cat({text("c"), Bytes{0}, Bytes(16, 1), sub})); }
// Eight zero bytes of padding follow the frames and count towards the tag size.
Bytes id3(const Bytes& frames) {
    Bytes body = cat({frames, Bytes(8, 0)});
    return cat({text("ID3"), Bytes{4, 0, 0}, sync_safe(static_cast<std::uint32_t>(body.size())), body});
}
// Four sibling chapters, each holding one inner chapter that holds a title.
Bytes nesting_frames() {
    Bytes f;
    for (int i = 0; i < 4; ++i) {
        auto c = chap(chap(tit2()));
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// COMM of 8-bit mono at 8 kHz, `extra` bytes beyond the standard 18.
Bytes comm(std::uint32_t frames, std::size_t extra = 0) {
    // The ten bytes after the sample size are an 80-bit float: exponent 0x400B - 0x3FFF = 12 and
    // mantissa 0xFA / 0x80 = 1.953125, giving 4,096 x 1.953125 = 8,000.
    Bytes body = cat({Bytes{0, 1}, be32(frames), Bytes{0, 8}, Bytes{0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, Bytes(extra, 0)});
    return cat({text("COMM"), be32(static_cast<std::uint32_t>(body.size())), body});
}
// The two zero words are offset and block size, so 1,001 frames give a body of 1,009 bytes. The
// pad byte that evens out an odd body is not included in the chunk size.
Bytes ssnd(std::uint32_t frames) {
    Bytes body = cat({be32(0), be32(0), Bytes(frames, 0x10)});
    Bytes out = cat({text("SSND"), be32(static_cast<std::uint32_t>(body.size())), body});
    if (body.size() % 2) out.push_back(0);
    return out;
}
// The extra 4 in the size accounts for the form type "AIFF".
Bytes form(const Bytes& chunks) { return cat({text("FORM"), be32(static_cast<std::uint32_t>(chunks.size() + 4)), text("AIFF"), chunks}); }
Bytes id3_chunk(const Bytes& tag) {
    Bytes out = cat({text("ID3 "), be32(static_cast<std::uint32_t>(tag.size())), tag});
    if (tag.size() % 2) out.push_back(0);
    return out;
}

media::Probe local_probe() {
    media::Probe probe;
    media::ffmpeg::register_formats(probe);
    register_entries(probe);
    return probe;
}

// Takes the bytes by value, so a caller that passes a named buffer keeps its own copy to compare
// against later.
std::unique_ptr<media::MediaSource> source_of(Bytes b) {
    return std::make_unique<media::MediaSource>(std::make_unique<tagio::ByteCursor>(std::move(b)));
}

TEST(ChapterGuard, EntriesTakeThePreferredTier) {
    auto probe = local_probe();
    const auto& preferred = probe.tier(media::ProbeTier::Preferred);
    ASSERT_EQ(preferred.size(), 2u);
    // The checks go by index, so the order of registration counts: the metadata reader comes
    // before the AIFF entry.
    EXPECT_EQ(preferred[0].id, 0x201u);
    EXPECT_EQ(preferred[0].kind, media::ProbeKind::MetadataReader);
    EXPECT_EQ(preferred[1].id, 0x101u);
    EXPECT_EQ(preferred[1].short_name, "aiff");
    EXPECT_EQ(preferred[1].extensions, (std::vector<std::string>{"aiff", "aif", "aifc"}));
}

TEST(ChapterGuard, ProbeRefusesNestedChaptersAndReadsCleanTags) {
    auto probe = local_probe();
    Bytes clean_aiff = form(cat({comm(1001), ssnd(1001), id3_chunk(id3(tit2()))}));
    Bytes nested_aiff = form(cat({comm(1001), ssnd(1001), id3_chunk(id3(nesting_frames()))}));
    // The AIFF behind this tag is the clean one, so the refusal can only come from the tag in
    // front; nested_aiff covers the tag inside a chunk.
    Bytes nested_before_aiff = cat({id3(nesting_frames()), clean_aiff});

    auto refused = probe.format({}, source_of(nested_aiff));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "malformed stream: id3v2: nested chapter frames");

    auto refused_tag = probe.format({}, source_of(nested_before_aiff));
    ASSERT_FALSE(refused_tag);
    EXPECT_EQ(refused_tag.error().display(), "malformed stream: id3v2: nested chapter frames");

    auto opened = probe.format({}, source_of(cat({id3(tit2()), clean_aiff})));
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ((*opened)->format_info().short_name, "aiff");
    ASSERT_FALSE((*opened)->tracks().empty());
    EXPECT_EQ((*opened)->tracks()[0].params.sample_rate, 8000u);
    ASSERT_FALSE((*opened)->metadata().revisions.empty());
    EXPECT_EQ((*opened)->metadata().revisions.front().tags.at(0).value, "Guarded");
    std::size_t packets_bytes = 0;
    // An error and the empty packet at the end both stop the loop, so a read that fails early
    // shows up as too few bytes. The total of 1,001 excludes the eight-byte SSND preamble and the
    // pad byte.
    while (auto p = (*opened)->next_packet()) {
        if (!*p) break;
        packets_bytes += (*p)->data.size();
    }
    EXPECT_EQ(packets_bytes, 1001u);
}

TEST(ChapterGuard, SplicedStreamHoldsHeaderSoundAndATruncatedCommon) {
    // COMM after SSND, odd SSND size, a 2,000-byte COMM.
    Bytes file = form(cat({ssnd(1001), id3_chunk(id3(tit2())), comm(1001, 2000 - 18)}));
    auto reader = GuardedAiffReader::try_new(source_of(file), {});
    ASSERT_TRUE(reader) << reader.error().display();
    auto spliced = (*reader)->into_inner();
    // into_inner gives the original stream back.
    EXPECT_EQ(spliced->byte_length(), file.size());

    // The splice itself, built the same way the reader builds it.
    Bytes head = cat({text("FORM"), be32(0), text("AIFF"), text("SSND"), be32(1009)});
    Bytes big_comm = comm(1001, 2000 - 18);
    // Starts with the pad byte for the odd sound size, then writes a COMM header that declares
    // 1,024 bytes and copies that many from the 2,000-byte body, skipping its eight-byte chunk
    // header.
    Bytes tail = cat({Bytes{0}, text("COMM"), be32(1024), Bytes(big_comm.begin() + 8, big_comm.begin() + 8 + 1024)});
    // The sound is taken from offset 20 of the file, after the 12-byte form header and the 8-byte
    // SSND header. The head is also 20 bytes, so sound bytes have the same offset in the splice as
    // in the file.
    AiffSplice splice(source_of(file), head, 12 + 8, 1009, tail);
    Bytes out(splice.total());
    ASSERT_EQ(*media::read_fully(splice, out), out.size());
    EXPECT_TRUE(std::equal(out.begin() + 20, out.begin() + 20 + 1009, file.begin() + 20));
    EXPECT_EQ(out[20 + 1009], 0);
    EXPECT_EQ(std::memcmp(out.data() + 20 + 1010, "COMM", 4), 0);
    EXPECT_EQ(splice.total(), 20u + 1009 + 1 + 8 + 1024);
    EXPECT_FALSE(splice.seek(media::Whence::Start, -1));
}

// Seeking still works on the inner cursor; only the answer of is_seekable() marks the stream as
// forward-only.
class ForwardOnly final : public media::ReadSeek {
public:
    explicit ForwardOnly(Bytes b) : inner_(std::move(b)) {}
    media::Result<std::size_t> read(std::span<std::uint8_t> b) override { return inner_.read(b); }
    media::Result<std::uint64_t> seek(media::Whence w, std::int64_t o) override { return inner_.seek(w, o); }
    bool is_seekable() const override { return false; }

private:
    tagio::ByteCursor inner_;
};

TEST(ChapterGuard, AiffRefusals) {
    // The file has both COMM and SSND, so the lack of seeking is the only ground for refusal.
    auto no_seek = GuardedAiffReader::try_new(std::make_unique<media::MediaSource>(std::make_unique<ForwardOnly>(form(cat({comm(4), ssnd(4)})))), {});
    ASSERT_FALSE(no_seek);
    EXPECT_EQ(no_seek.error().display(), "unsupported feature: aiff: a stream that cannot seek");
    auto no_comm = GuardedAiffReader::try_new(source_of(form(ssnd(4))), {});
    ASSERT_FALSE(no_comm);
    EXPECT_EQ(no_comm.error().display(), "malformed stream: aiff: missing common element");
}

}  // namespace
}  // namespace larkspin::audio_format::chapter_guard
