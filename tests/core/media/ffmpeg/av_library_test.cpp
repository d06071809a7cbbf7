// FFmpeg's libraries are opened by the first reader or decoder that needs them,
// so a process that never decodes (most of them, the program's own start
// included) never maps them, nor the hundred libraries they bring.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/media/codec_params.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "fixtures.hpp"
#include "support/in_child.hpp"
#include "support/process_memory.hpp"

namespace larkspin::media::ffmpeg::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLibraries[] = {"libavutil.so", "libavcodec.so", "libavformat.so"};

void expect_mapped(bool mapped, const char* when) {
    for (const char* library : kLibraries) EXPECT_EQ(larkspin::test::has_mapped(library), mapped) << library << " " << when;
}

TEST(AvLibrary, TheLibrariesAreOpenedByTheFirstReaderAndNotBefore) {
    const fs::path file = fixture("s16.flac");
    larkspin::test::in_child([&](const fs::path&) {
        expect_mapped(false, "before anything");
        Framework fw;  // the registrations the program makes at start
        expect_mapped(false, "after registering the readers and decoders");

        auto opened = FileSource::open(file.string());
        ASSERT_TRUE(opened) << opened.error().display();
        auto reader = fw.probe.format(Hint{}, std::make_unique<MediaSource>(std::move(*opened)));
        ASSERT_TRUE(reader) << reader.error().display();
        expect_mapped(true, "after opening a FLAC file");
        const Track* track = (*reader)->default_track(CodecKind::Audio);
        ASSERT_NE(track, nullptr);
        auto decoder = fw.registry.make(track->params, DecoderOptions{});
        ASSERT_TRUE(decoder) << decoder.error().display();
        auto packet = (*reader)->next_packet();
        ASSERT_TRUE(packet && *packet);
        auto decoded = (*decoder)->decode(**packet);
        ASSERT_TRUE(decoded) << decoded.error().display();
        EXPECT_GT((*decoded)->frames(), 0u);
    });
}

// A decoder can come first: the packets of a stream the program reads itself.
TEST(AvLibrary, ADecoderMadeBeforeAnyReaderOpensThemToo) {
    larkspin::test::in_child([](const fs::path&) {
        CodecParams params;
        params.codec = codec::kMp3;
        params.sample_rate = 44100;
        expect_mapped(false, "before the decoder");
        auto decoder = make_decoder(params, DecoderOptions{});
        ASSERT_TRUE(decoder) << decoder.error().display();
        expect_mapped(true, "after making an MP3 decoder");
    });
}

}  // namespace
}  // namespace larkspin::media::ffmpeg::test
