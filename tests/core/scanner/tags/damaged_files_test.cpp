// The tag reader on damaged files: cut and malformed M4A files (their atom tree
// broken where TagLib still finds an "ilst" but builds no tag), and every tagged
// fixture of the other containers cut short. Each read answers tags or a
// readable error; none may end the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
                if (!read) EXPECT_FALSE(read.error().empty()) << name << " cut at " << length;
            }
        }
    }
}

}  // namespace
}  // namespace larkspin::scanner::tags
