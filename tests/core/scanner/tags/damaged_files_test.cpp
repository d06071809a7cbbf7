// The tag reader on damaged files: cut and malformed M4A files (their atom tree
// broken where TagLib still finds an "ilst" but builds no tag), atom trees too
// deep or too large for TagLib, and every tagged fixture of the other containers
// cut short. Each read answers tags or a
// readable error; none may end the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scanner/tags/mp4_atom_guard.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotMp4 = "the file could not be read as MP4";

TEST(DamagedFiles, WholeM4aFilesReadWithTheirTitleAndCover) {
    const fs::path dir = test::damaged_m4a_folder();
    for (const char* name : {"whole_alac.m4a", "whole_aac.m4a"}) {
        auto read = read_path(dir / name, ReadMode::BestAttempt);
        ASSERT_TRUE(read) << name << ": " << read.error();
        const Tag* tag = read->primary_tag();
        ASSERT_NE(tag, nullptr) << name;
        EXPECT_EQ(tag->text(ItemField::TrackTitle).value_or("<none>"), "Whole") << name;
        EXPECT_EQ(tag->pictures.size(), 1U) << name;
    }
}

// Cut inside the "moov" atom or with a malformed first "ilst" item, the file's
// atom tree is broken: it is refused with its reason in both modes, the relaxed
// one included, since no tag was built to keep.
TEST(DamagedFiles, CutOrMalformedM4aFilesAreRefusedWithTheirReason) {
    const auto files = test::damaged_m4a_files(test::damaged_m4a_folder());
    ASSERT_GE(files.size(), 40U);
    for (const auto& file : files) {
        for (const ReadMode mode : {ReadMode::BestAttempt, ReadMode::Relaxed}) {
            auto read = read_path(file, mode);
            ASSERT_FALSE(read) << file.filename() << " was read";
            EXPECT_EQ(read.error(), kNotMp4) << file.filename();
        }
    }
}

// Trees TagLib would read by one recursive call per level (the stack of the
// reading thread overflows at some 60,000 levels) or with one object per atom
// are refused with their reason before TagLib sees them; at the limits the file
// goes on to TagLib, which finds no audio in it.
TEST(DamagedFiles, Mp4AtomTreesTooDeepOrTooLargeAreRefusedBeforeTagLibReadsThem) {
    struct Case {
        std::size_t depth;
        std::size_t leaves;
        std::string_view error;
    };
    const Case cases[] = {
        {100'000, 0, "the file's MP4 atoms are nested more than 32 deep"},
        {kMp4MaxAtomDepth + 1, 0, "the file's MP4 atoms are nested more than 32 deep"},
        {kMp4MaxAtomDepth, 0, kNotMp4},
        {1, kMp4MaxAtoms, "the file holds more than 200000 MP4 atoms"},
        {1, kMp4MaxAtoms - 2, kNotMp4},
    };
    for (const auto& c : cases) {
        for (const ReadMode mode : {ReadMode::BestAttempt, ReadMode::Relaxed}) {
            tagio::ByteCursor file(test::mp4_atom_tree(c.depth, c.leaves));
            auto read = read_reader(file, "tree.m4a", mode);
            ASSERT_FALSE(read) << c.depth << " deep, " << c.leaves << " leaves was read";
            EXPECT_EQ(read.error(), c.error) << c.depth << " deep, " << c.leaves << " leaves";
        }
    }
}

// Every container's tagged file, cut at lengths through its tags and audio: the
// answer is tags or an error text (which of them depends on where the cut falls).
TEST(DamagedFiles, EveryContainerCutShortReadsOrFailsCleanly) {
    const fs::path dir = fixtures::tagged_fixtures();
    for (const char* name : {"song.mp3", "song23.mp3", "song.flac", "song.m4a", "song.ogg", "song.opus", "speex.ogg",
                             "oggflac.ogg", "song.wav", "song.aiff", "song.wv", "song.ape", "song.aac"}) {
        const auto whole = test::read_file(dir / name);
        ASSERT_GT(whole.size(), 64U) << name;
        for (std::size_t part = 1; part < 24; ++part) {
            const std::size_t length = whole.size() * part / 24;
            tagio::ByteCursor cut(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
            for (const ReadMode mode : {ReadMode::BestAttempt, ReadMode::Relaxed}) {
                auto read = read_reader(cut, name, mode);
                if (!read) {
                    EXPECT_FALSE(read.error().empty()) << name << " cut at " << length;
                }
            }
        }
    }
}

}  // namespace
}  // namespace larkspin::scanner::tags
