// The process-wide probe and codec registry: the program's own entries are there,
// in their tiers and order, and a real file goes to the program's reader.
#include "core/audio_format/registration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audio_format/chapter_guard/guarded_aiff_reader.hpp"
#include "core/media/file_source.hpp"
#include "core/media/media_source.hpp"
#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length stops at the first zero byte, so the terminator is left out and a trailing space
// counts: "MAC " gives four bytes.
Bytes marker(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

TEST(Registration, TheProgramsReadersFollowTheFrameworksAndTheGuardsComeFirst) {
    const media::Probe& probe = audio_format::decoder_probe();
    EXPECT_EQ(&probe, &audio_format::decoder_probe());  // built once

    // Position is part of the contract here: the metadata reader must sit before the AIFF format
    // reader. The size assertion ends the test before either index could run past the list.
    const auto& preferred = probe.tier(media::ProbeTier::Preferred);
    ASSERT_EQ(preferred.size(), 2U);
    EXPECT_EQ(preferred[0].kind, media::ProbeKind::MetadataReader);
    EXPECT_EQ(preferred[0].id, 0x201U);
    EXPECT_EQ(preferred[0].markers, std::vector<Bytes>{marker("ID3")});
    EXPECT_EQ(preferred[1].kind, media::ProbeKind::FormatReader);
    EXPECT_EQ(preferred[1].id, 0x101U);
    EXPECT_EQ(preferred[1].long_name, "Audio Interchange File Format");

    // The length of this tier is left open and only its last two entries are pinned, so an entry
    // registered after them fails the test. The assertion also keeps size() - 2, an unsigned
    // subtraction, from wrapping.
    const auto& standard = probe.tier(media::ProbeTier::Standard);
    ASSERT_GE(standard.size(), 2U);
    const auto& wavpack = standard[standard.size() - 2];
    const auto& ape = standard.back();
    EXPECT_EQ(wavpack.id, 0x10AU);
    EXPECT_EQ(wavpack.short_name, "wavpack");
    EXPECT_EQ(wavpack.markers, std::vector<Bytes>{marker("wvpk")});
    EXPECT_EQ(ape.id, 0xED616320U);
    EXPECT_EQ(ape.short_name, "ape");
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(ape.markers, (std::vector<Bytes>{marker("MAC "), marker("MACF")}));
    EXPECT_TRUE(probe.tier(media::ProbeTier::Fallback).empty());
}

TEST(Registration, TheProgramsDecodersReplaceOrJoinTheFrameworks) {
    const media::CodecRegistry& registry = audio_format::codec_registry();
    struct Case {
        std::uint32_t id;
        const char* short_name;
        const char* long_name;
    };
    // 0x1007 replaces the framework's AAC entry, whose profile list it does not keep.
    const Case cases[] = {{0x1001, "opus", "Opus"},
                          {0x2001, "wavpack", "WavPack"},
                          {0x2002, "ape", "Monkey's Audio"},
                          {0x1007, "aac", "Advanced Audio Coding"}};
    // A missing id ends the test at the assertion, before the entry is dereferenced.
    for (const auto& c : cases) {
        const media::CodecEntry* entry = registry.find(c.id);
        ASSERT_NE(entry, nullptr) << c.short_name;
        EXPECT_EQ(entry->info.short_name, c.short_name);
        EXPECT_EQ(entry->info.long_name, c.long_name);
        EXPECT_TRUE(entry->info.profiles.empty()) << c.short_name;
    }
    EXPECT_NE(registry.find(0x2000), nullptr);  // the framework's own FLAC stays
}

TEST(Registration, AnAiffFileIsOpenedByTheGuardedReader) {
    // Declared first so that it is destroyed last, after the reader that holds the file open.
    test::TempDir tmp;
    const auto file = tmp.path() / "tone.aiff";
    ASSERT_TRUE(test::make_sine(file, 44100, 2, 0.2));
    auto opened = media::FileSource::open(file.string());
    ASSERT_TRUE(opened);
    // The opened file moves into the media source, which the probe call takes over, so opened must
    // not be used afterwards.
    auto reader = audio_format::decoder_probe().format({}, std::make_unique<media::MediaSource>(std::move(*opened)));
    ASSERT_TRUE(reader) << reader.error().display();
    // The short name alone would not tell which class opened the file; the cast checks the
    // concrete type behind the base pointer.
    EXPECT_NE(dynamic_cast<audio_format::chapter_guard::GuardedAiffReader*>(reader->get()), nullptr);
    EXPECT_EQ((*reader)->format_info().short_name, "aiff");
}

}  // namespace
}  // namespace larkspin
