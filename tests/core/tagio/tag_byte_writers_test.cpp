/*
 * Builds small FLAC, DSF and ID3v2 files byte by byte, stores them in a temporary directory, runs
 * the tag writers and guards on open descriptors, and compares the bytes left on disk. The FLAC
 * helpers nest: a picture payload goes into a block, and blocks go into a file. Expected offsets
 * and sizes are sums of the lengths these helpers emit, so a changed helper shifts the numbers in
 * the tests. The last tests cover the retried rename and the temporary copy.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/base/unique_fd.hpp"
#include "core/media/file_source.hpp"
#include "core/tagio/dsf_layout.hpp"
#include "core/tagio/flac_blocks.hpp"
#include "core/tagio/flac_guard.hpp"
#include "core/tagio/flac_layout.hpp"
#include "core/tagio/id3v2_in_place.hpp"
#include "core/tagio/temp_copy.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::tagio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::cat;
using test::read_file;
using test::write_file;

Bytes guard_be32(std::uint32_t v) { return {Bytes::value_type(v >> 24), Bytes::value_type(v >> 16), Bytes::value_type(v >> 8), Bytes::value_type(v)}; }

// The four-byte header holds the last-block flag in the top bit of the first byte, the type in the
// other seven, then a 24-bit big-endian length. Eight bytes of type 4 start with 4, 0, 0, 8, or
// with 0x84 when last is set.
Bytes flac_block(std::uint8_t type, const Bytes& data, bool last = false) {
    const auto n = data.size();
    return cat({{std::uint8_t(type | (last ? 0x80 : 0)), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)}, data});
}

// Returns the payload alone, so callers wrap it with flac_block(6, ...). The 16 zero bytes are the
// 32-bit fields for width, height, colour depth and number of colours.
Bytes flac_picture(std::uint32_t type, const std::string& description, const Bytes& data) {
    Bytes mime = {'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g'};
    return cat({guard_be32(type), guard_be32(std::uint32_t(mime.size())), mime, guard_be32(std::uint32_t(description.size())),
                Bytes(description.begin(), description.end()), Bytes(16, 0), guard_be32(std::uint32_t(data.size())), data});
}

// "fLaC", a STREAMINFO block, the given blocks (the last one marked) and audio.
Bytes flac_file(std::vector<Bytes> blocks, const Bytes& audio = Bytes(300, 0x5A)) {
    Bytes out = {'f', 'L', 'a', 'C'};
    // Inserted before the last block is marked, so back() exists even for an empty list and the
    // stream info then carries the flag itself. It takes 4 + 34 = 38 bytes, which the offset
    // checks below count on.
    blocks.insert(blocks.begin(), flac_block(0, Bytes(34, 7)));
    blocks.back()[0] |= 0x80;
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

struct OpenPair {
    base::UniqueFd file;
    base::UniqueFd copy;
};

// The original goes first and the rewritten copy second. The order matters: an original that is
// not FLAC passes, while such a copy of a FLAC original is refused.
tl::expected<void, IoError> verify(const fs::path& dir, const Bytes& file, const Bytes& copy) {
    write_file(dir / "file", file);
    write_file(dir / "copy", copy);
    OpenPair fds{base::UniqueFd(::open((dir / "file").c_str(), O_RDONLY)), base::UniqueFd(::open((dir / "copy").c_str(), O_RDONLY))};
    return flac_guard::verify_rewrite(fds.file.get(), fds.copy.get());
}

TEST(FlacGuard, TheCopyMayChangeOnlyTags) {
    test::TempDir dir;
    const Bytes front = flac_picture(3, "", {1, 2, 3});
    const Bytes other = flac_picture(0, "", {4, 5});
    const Bytes back = flac_picture(4, "back", {9, 9, 9});
    const Bytes comment = flac_block(4, {0, 0, 0, 0, 0, 0, 0, 0});
    const Bytes seek = flac_block(3, Bytes(18, 1));
    const Bytes original = flac_file({seek, comment, flac_block(6, front), flac_block(6, back), flac_block(1, Bytes(100))});

    struct Case {
        const char* name;
        Bytes copy;
        const char* reason;  // nullptr: passes
    };
    // The truncated case keeps 60 bytes: marker and stream info end at 42, the seek table's header
    // at 46, and its 18 bytes would run to 64. The accepted cases show that block order, comments,
    // padding, the front cover's image and a back cover's description may differ.
    const std::vector<Case> cases = {
        {"padding shrinks, comments move", flac_file({seek, flac_block(6, back), flac_block(6, front), flac_block(4, Bytes(40, 1))}), nullptr},
        {"a new front cover replaces the old", flac_file({seek, flac_block(6, flac_picture(3, "", {7})), flac_block(6, back)}), nullptr},
        {"a picture of type other counts as a cover", flac_file({seek, flac_block(6, other), flac_block(6, back)}), nullptr},
        {"a back cover under a new description", flac_file({seek, flac_block(6, front), flac_block(6, flac_picture(4, "new", {9, 9, 9}))}), nullptr},
        {"not FLAC", Bytes(400, 1), kRewriteNotFlac},
        {"a last block past the end", Bytes(original.begin(), original.begin() + 60), kRewriteNotFlac},
        {"a changed seek table", flac_file({flac_block(3, Bytes(18, 2)), flac_block(6, front), flac_block(6, back)}), kRewriteStreamBlocks},
        {"a lost back cover", flac_file({seek, flac_block(6, front)}), kRewriteLostImage},
        {"a lost front cover", flac_file({seek, flac_block(6, back)}), kRewriteLostCover},
        {"changed audio", flac_file({seek, flac_block(6, front), flac_block(6, back)}, Bytes(300, 0x5B)), kRewriteAudio},
        {"longer audio", flac_file({seek, flac_block(6, front), flac_block(6, back)}, Bytes(301, 0x5A)), kRewriteAudio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = verify(dir.path(), original, c.copy);
        if (c.reason == nullptr) {
            EXPECT_TRUE(result) << result.error().message;
        } else {
            // Stops the test on an unexpected pass, since a successful result has no error to read
            // below.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, rewrite_refusal_text(c.reason));
        }
    }
    // A file that is not FLAC is not checked at all.
    EXPECT_TRUE(verify(dir.path(), Bytes(500, 3), Bytes(10, 4)));
}

TEST(FlacGuard, BlocksAreFoundAfterALeadingId3Tag) {
    test::TempDir dir;
    for (const std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{0x10}}) {
        // The size field says 5 and counts neither the 10-byte header nor the 10-byte footer that
        // flag 0x10 announces. The tag spans 15 bytes without a footer and 25 with one, so a
        // reader that ignored the flag would look for the marker too early.
        const Bytes id3 = cat({{'I', 'D', '3', 4, 0, flags, 0, 0, 0, 5}, Bytes(5 + (flags ? 10 : 0), 0)});
        const Bytes file = cat({id3, flac_file({flac_block(4, Bytes(8, 0))})});
        write_file(dir.path() / "f", file);
        base::UniqueFd fd(::open((dir.path() / "f").c_str(), O_RDONLY));
        const auto layout = flac_guard::read_layout(fd.get());
        ASSERT_TRUE(layout && *layout);
        EXPECT_EQ((*layout)->marker_offset, id3.size());
        EXPECT_EQ((*layout)->blocks.size(), 2u);
        // Marker 4, stream info 38 and comment block 4 + 8 = 12 put the audio 54 bytes after the
        // tag: at 69, or at 79 with the footer.
        EXPECT_EQ((*layout)->audio_offset, id3.size() + 4 + 38 + 12);
        // is_flac answers the same and leaves the position at the start.
        ASSERT_EQ(::lseek(fd.get(), 7, SEEK_SET), 7);
        EXPECT_EQ(flac_guard::is_flac(fd.get()), true);
        // A zero offset from SEEK_CUR reports the position without moving it. It was 7 before the
        // call, so 0 shows that is_flac rewinds the descriptor.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    }
    write_file(dir.path() / "g", Bytes(64, 'x'));
    base::UniqueFd other(::open((dir.path() / "g").c_str(), O_RDONLY));
    ASSERT_EQ(::lseek(other.get(), 9, SEEK_SET), 9);
    EXPECT_EQ(flac_guard::is_flac(other.get()), false);
    EXPECT_EQ(::lseek(other.get(), 0, SEEK_CUR), 0);
}

TEST(FlacBlocks, CommentsFitTheOldRegionWithPaddingOrNotAtAll) {
    // 0x84 is type 4 with the last-block flag: with nothing to store, the result is still one
    // comment block of length zero.
    EXPECT_EQ(flac_guard::serialize_metadata({}, {}, std::nullopt), (Bytes{0x84, 0, 0, 0}));

    test::TempDir dir;
    const fs::path path = dir.path() / "a.flac";
    struct Case {
        std::size_t old_comment;
        std::size_t new_comment;
        // An exact fit has none either: it is written but adds no padding block, so the loop tells
        // it from a refusal by comparing the two lengths.
        std::optional<int> padding;  // none: not written in place
    };
    // Gap = old - new: 0 fits exactly, 1 to 3 cannot hold a padding header.
    for (const Case c : {Case{40, 40, std::nullopt}, Case{40, 20, 16}, Case{40, 38, std::nullopt}, Case{40, 41, std::nullopt}}) {
        SCOPED_TRACE(c.new_comment);
        const Bytes original = flac_file({flac_block(4, Bytes(c.old_comment, 1))});
        write_file(path, original);
        base::UniqueFd fd(::open(path.c_str(), O_RDWR));
        const auto written = flac_blocks::rewrite_in_place(fd.get(), Bytes(c.new_comment, 2));
        ASSERT_TRUE(written);
        const auto after = read_file(path);
        const bool exact = c.new_comment == c.old_comment;
        EXPECT_EQ(*written, exact || c.padding.has_value());
        EXPECT_EQ(after.size(), original.size());
        if (c.padding) {
            const auto blocks = flac_blocks::read_layout(fd.get());
            ASSERT_TRUE(blocks && *blocks);
            ASSERT_EQ((*blocks)->size(), 3u);
            EXPECT_EQ((**blocks)[2].type, 1);
            // The gap of 40 - 20 = 20 bytes first pays for the 4-byte padding header, which leaves
            // 16.
            EXPECT_EQ(int((**blocks)[2].data.size()), *c.padding);
        } else if (!exact) {
            EXPECT_EQ(after, original);
        }
    }

    // Growth moves the audio behind 8,192 bytes of padding.
    const Bytes audio(200000, 0x33);
    write_file(path, flac_file({flac_block(4, Bytes(10, 1))}, audio));
    base::UniqueFd fd(::open(path.c_str(), O_RDWR));
    ASSERT_TRUE(grow_comments_region(fd.get(), Bytes(12, 2)).value());
    const auto grown = read_file(path);
    // Marker, stream info, a comment block of 4 + 12 and a padding block of 4 + 8192 put 8,254
    // bytes before the audio, against 56 in the old file.
    EXPECT_EQ(grown.size(), 4 + 38 + 16 + 4 + 8192 + audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), grown.end() - long(audio.size())));
}

Bytes dsf_le64(std::uint64_t v) { return cat({test::le32(std::uint32_t(v)), test::le32(std::uint32_t(v >> 32))}); }

// A DSF file: the "DSD " chunk naming `block_at`, an "fmt " chunk, a "data" chunk
// of 16 audio bytes, then `tail`.
Bytes dsf_file(std::uint64_t block_at, const Bytes& tail = {}, std::uint64_t dsd_size = 28) {
    const Bytes audio(16, 0x69);
    Bytes out = cat({{'D', 'S', 'D', ' '}, dsf_le64(dsd_size), dsf_le64(0), dsf_le64(block_at), {'f', 'm', 't', ' '},
                     dsf_le64(12 + 4), Bytes(4, 1), {'d', 'a', 't', 'a'}, dsf_le64(12 + audio.size()), audio, tail});
    // The total size at bytes 12 to 19 is known once the tail is appended, so the zero written
    // there first is replaced here. block_at is stored unchecked, which lets tests name offsets
    // that do not match the tail.
    const Bytes total = dsf_le64(out.size());
    std::copy(total.begin(), total.end(), out.begin() + 12);
    return out;
}

// An empty result has two causes: a failed read, which also fails the test here, and a readable
// file whose header does not describe itself, which does not.
std::optional<DsfBlockPlace> located(const fs::path& file) {
    auto source = media::FileSource::open(file.string());
    EXPECT_TRUE(source);
    auto place = dsf_layout::locate_block(**source);
    EXPECT_TRUE(place);
    return place ? *place : std::nullopt;
}

TEST(DsfLayout, TheHeaderMustNameABlockAfterTheAudioData) {
    test::TempDir dir;
    const fs::path file = dir.path() / "a.dsf";
    constexpr std::uint64_t kDataEnd = 28 + 16 + 28;
    const Bytes block = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    const Bytes bare = dsf_file(0);
    // The audio ends at 72, and a 10-byte block makes the file 82 bytes long. Offset 68 falls
    // inside the audio and 82 leaves no byte to read, so neither is accepted. Offset 0 is the
    // valid way to say there is no block, hence a present value of 0 in the first case.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<std::uint64_t> block_at;  // none: the header does not describe itself
    } cases[] = {
        {"no block", bare, 0},
        {"a block right after the data", dsf_file(kDataEnd, block), kDataEnd},
        {"a block offset inside the data", dsf_file(kDataEnd - 4, block), std::nullopt},
        {"a block offset at the end of the file", dsf_file(kDataEnd + block.size(), block), std::nullopt},
        {"a first chunk of another size", dsf_file(0, {}, 32), std::nullopt},
        {"only the first chunk", Bytes(bare.begin(), bare.begin() + 29), std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(file, c.bytes);
        const auto place = located(file);
        ASSERT_EQ(place.has_value(), c.block_at.has_value()) << c.name;
        if (!place) continue;
        EXPECT_EQ(place->block_offset, *c.block_at) << c.name;
        EXPECT_EQ(place->data_end, kDataEnd) << c.name;
    }
}

TEST(DsfLayout, AWrittenBlockSetsTheHeaderAndEndsTheFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "a.dsf";
    const Bytes bare = dsf_file(0);
    write_file(file, dsf_file(0, Bytes(40, 0x33)));  // stray bytes after the audio are cut
    const Bytes block = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 0, 0};
    {
        base::UniqueFd fd(::open(file.c_str(), O_RDWR));
        // The place is built by hand: offset 0 for no block yet, and audio ending at 72. The 40
        // stray bytes begin there, so the file shrinks from 112 bytes to 72 + 12 = 84.
        ASSERT_TRUE(dsf_layout::write_block(fd.get(), DsfBlockPlace{0, bare.size()}, block));
    }
    const Bytes written = read_file(file);
    ASSERT_EQ(written.size(), bare.size() + block.size());
    EXPECT_EQ(Bytes(written.begin() + 12, written.begin() + 20), dsf_le64(written.size()));
    EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 28), dsf_le64(bare.size()));
    EXPECT_EQ(Bytes(written.end() - block.size(), written.end()), block);
    EXPECT_EQ(located(file)->block_offset, bare.size());

    {
        base::UniqueFd fd(::open(file.c_str(), O_RDWR));
        // Removing the block has to put the total size back to 72 and the offset back to 0, or the
        // comparison with the bare file fails.
        ASSERT_TRUE(dsf_layout::write_block(fd.get(), *located(file), {}));
    }
    EXPECT_EQ(read_file(file), bare) << "an empty block leaves no offset and no bytes after the audio";
}

TEST(FlacBlocks, CommentsEncodeAsVendorCountAndLengthPrefixedPairsUpToOneBlock) {
    const auto encoded = flac_blocks::encode_comments({"v1", {{"TITLE", "A"}, {"ARTIST", ""}}});
    ASSERT_TRUE(encoded);
    // These lengths are little-endian, unlike the one in a block header. An empty value still
    // keeps its key and equals sign, so ARTIST= counts 7 bytes.
    EXPECT_EQ(*encoded, cat({Bytes{2, 0, 0, 0}, Bytes{'v', '1'}, Bytes{2, 0, 0, 0}, Bytes{7, 0, 0, 0},
                             Bytes{'T', 'I', 'T', 'L', 'E', '=', 'A'}, Bytes{7, 0, 0, 0},
                             Bytes{'A', 'R', 'T', 'I', 'S', 'T', '='}}));
    // 4 + 4 + 4 + "COMMENT=" + value: a block's 24-bit length is the limit.
    const std::size_t fits = 0xFFFFFF - 20;
    // The 20 fixed bytes and this value make exactly 0xFFFFFF. One more character needs a 25th
    // bit, and the encoder then refuses.
    EXPECT_TRUE(flac_blocks::encode_comments({"", {{"COMMENT", std::string(fits, 'x')}}}));
    EXPECT_FALSE(flac_blocks::encode_comments({"", {{"COMMENT", std::string(fits + 1, 'x')}}}));
}

TEST(Id3v2InPlace, ANewTagThatFitsTakesTheOldLength) {
    test::TempDir dir;
    const fs::path path = dir.path() / "a.mp3";
    const Bytes audio(1000, 0xFF);
    // The total counts the 10-byte header, while the stored size does not. That size is syncsafe,
    // seven bits to a byte: a total of 4096 stores 4086 = 31 * 128 + 118, that is 0, 0, 0x1F,
    // 0x76.
    auto tag_of = [](std::size_t total, std::uint8_t flags) {
        const std::size_t body = total - 10;
        return cat({{'I', 'D', '3', 4, 0, flags, std::uint8_t((body >> 21) & 0x7F), std::uint8_t((body >> 14) & 0x7F),
                     std::uint8_t((body >> 7) & 0x7F), std::uint8_t(body & 0x7F)},
                    Bytes(body, 0)});
    };
    struct Case {
        const char* name;
        Bytes start;
        // Length in bytes of the new frame with its own 10-byte header, not a number of frames.
        // Below 10 the unsigned body length would wrap round.
        std::size_t frames;
        bool written;
    };
    // The tag header adds 10 bytes: 3010 leaves 1086 spare, 4096 fills the old tag exactly, and
    // 5010 is too long.
    const std::vector<Case> cases = {
        {"3000 bytes into 4096", tag_of(4096, 0), 3000, true},
        {"exactly the old size", tag_of(4096, 0), 4086, true},
        {"5000 bytes do not fit", tag_of(4096, 0), 5000, false},
        {"a tag with a footer", tag_of(4096, 0x10), 100, false},
        {"no tag", Bytes{1, 2, 3}, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = cat({c.start, audio});
        write_file(path, original);
        base::UniqueFd fd(::open(path.c_str(), O_RDWR));
        // One text frame of the wanted length (a syncsafe size, as version 2.4 holds it).
        const std::size_t body = c.frames - 10;
        Bytes frames = cat({{'T', 'I', 'T', '2', std::uint8_t((body >> 21) & 0x7F), std::uint8_t((body >> 14) & 0x7F),
                             std::uint8_t((body >> 7) & 0x7F), std::uint8_t(body & 0x7F), 0, 0},
                            Bytes(body, 'a')});
        const auto written = write_id3v2_in_place(fd.get(), frames, 4);
        ASSERT_TRUE(written);
        // Too little room, a footer or a missing tag is an answer, not an error: the call
        // succeeds, holds false and leaves the file as it was.
        EXPECT_EQ(*written, c.written);
        const auto after = read_file(path);
        if (!c.written) {
            EXPECT_EQ(after, original);
            continue;
        }
        ASSERT_EQ(after.size(), original.size());
        EXPECT_TRUE(std::equal(after.begin() + 10, after.begin() + 10 + long(c.frames), frames.begin()));
        EXPECT_TRUE(std::equal(after.end() - long(audio.size()), after.end(), audio.begin()));
        // The zero bytes behind the frames are not counted: the first case gives 3000, not 4086.
        EXPECT_EQ(id3v2_frames_of(after).size(), c.frames);
    }
}

TEST(RenameWithRetry, WaitsOutAHeldFileThenGivesUp) {
    int calls = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    auto sleep = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
    // The injected rename returns 0 or a negative errno value. Calls one and two fail and call
    // three succeeds, with one recorded sleep after each failure.
    auto busy_twice = [&](const fs::path&, const fs::path&) { return ++calls <= 2 ? -EBUSY : 0; };
    EXPECT_TRUE(rename_with_retry("a", "b", busy_twice, sleep));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(120))));

    calls = 0;
    sleeps.clear();
    auto always_busy = [&](const fs::path&, const fs::path&) { return ++calls, -ETXTBSY; };
    EXPECT_FALSE(rename_with_retry("a", "b", always_busy, sleep));
    EXPECT_EQ(calls, 6);
    // Six attempts have five sleeps between them, so the last failure is reported without another
    // wait.
    EXPECT_EQ(sleeps.size(), 5u);

    calls = 0;
    auto denied = [&](const fs::path&, const fs::path&) { return ++calls, -EACCES; };
    const auto refused = rename_with_retry("a", "b", denied, sleep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::errc::permission_denied);
    EXPECT_EQ(calls, 1);
}

TEST(TempCopy, NamesAreHiddenUniqueAndRemovedUnlessKept) {
    const auto a = temp_copy_path("/music/Song.flac");
    const auto b = temp_copy_path("/music/Song.flac");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), "/music");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(a.filename().string().rfind(".Song.flac." + std::to_string(::getpid()) + ".", 0), 0u);
    EXPECT_EQ(a.extension(), ".ls-tmp");
    EXPECT_EQ(temp_copy_path("x").parent_path(), ".");

    test::TempDir dir;
    {
        TempCopyGuard dropped(dir.path() / "one");
        write_file(dropped.path(), {1});
        TempCopyGuard kept(dir.path() / "two");
        write_file(kept.path(), {2});
        // Turns off the removal at the end of the scope. The guard above is not told to keep its
        // file and deletes it there.
        kept.keep();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "one"));
    EXPECT_TRUE(fs::exists(dir.path() / "two"));

    const auto failed = make_temp_copy(dir.path() / "missing", dir.path() / "copy");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.rfind(std::string(kTempCopyFailed) + (dir.path() / "missing").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace larkspin::tagio
