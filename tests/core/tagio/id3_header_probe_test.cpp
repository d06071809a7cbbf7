/*
 * Checks how the total length of a leading ID3v2 tag is worked out from its ten-byte header. Each
 * table row is written to a real file, opened as a source and moved to its end before the probe
 * runs. A second, in-memory source then fails on purpose, to separate a file that is merely too
 * short from one that cannot be read.
 */
#include "core/tagio/id3_header_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "core/media/file_source.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using tagio::Id3HeaderProbe;

// Takes integers so that zero bytes and values above 0x7F can be listed directly; a string literal
// turned into a string would end at its first zero.
std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// A file written to a temporary folder and opened as the byte source tag loading uses.
struct FileOnDisk {
    // Declared before `source` and therefore destroyed after it, so the file is closed before its
    // folder goes away.
    test::TempDir dir;
    std::unique_ptr<media::FileSource> source;

    // A constructor cannot use the fatal ASSERT macros, so a failed open is recorded and leaves
    // `source` null. The test has to check the pointer before using it.
    explicit FileOnDisk(const std::string& bytes) {
        const auto path = dir.path() / "file.mp3";
        std::ofstream(path, std::ios::binary) << bytes;
        auto opened = media::FileSource::open(path.string());
        EXPECT_TRUE(opened.has_value());
        if (opened) source = std::move(*opened);
    }
};

TEST(Id3HeaderProbe, ReadsTheTotalLengthFromTheHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Id3HeaderProbe> expected;
    };
    const std::string audio(64, '\xFF');
    // The size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257. Ten header bytes make 267, and flag 0x10
    // adds a ten-byte footer for 277. The files are far shorter than that, so the length comes
    // from the header alone and is not held to the file size.
    const Case cases[] = {
        {"footer flag", "ID3" + raw({4, 0, 0x10, 0x00, 0x00, 0x02, 0x01}) + audio, Id3HeaderProbe{277, true}},
        {"no footer", "ID3" + raw({3, 0, 0x00, 0x00, 0x00, 0x02, 0x01}) + audio, Id3HeaderProbe{267, false}},
        {"other flags only", "ID3" + raw({4, 0, 0xE0, 0x00, 0x00, 0x00, 0x00}), Id3HeaderProbe{10, false}},
        {"largest size", "ID3" + raw({4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F}), Id3HeaderProbe{268435455 + 20, true}},
        {"size byte with top bit", "ID3" + raw({4, 0, 0x00, 0x00, 0x00, 0x80, 0x01}) + audio, std::nullopt},
        {"no tag", raw({0xFF, 0xFB, 0x90, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}) + audio, std::nullopt},
        {"lower-case magic", "id3" + raw({4, 0, 0, 0, 0, 2, 1}) + audio, std::nullopt},
        {"5-byte file", "ID3" + raw({4, 0}), std::nullopt},
        {"9-byte file", "ID3" + raw({4, 0, 0, 0, 0, 2}), std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        FileOnDisk file(c.bytes);
        ASSERT_TRUE(file.source) << c.name;
        // Start somewhere else: the probe reads from offset 0 whatever the position.
        ASSERT_TRUE(file.source->seek(media::Whence::End, 0).has_value());
        auto probed = tagio::id3_header_probe(*file.source);
        // Two layers: the outer one says whether reading worked, the inner one whether a tag was
        // there. A missing or malformed tag is still a successful probe.
        ASSERT_TRUE(probed.has_value()) << c.name << ": " << probed.error().display();
        EXPECT_EQ(*probed, c.expected) << c.name;
    }
}

// A source whose reads fail with a chosen error after `good` bytes.
class FailingSource final : public media::ReadSeek {
public:
    FailingSource(std::string bytes, media::Error error) : bytes_(std::move(bytes)), error_(std::move(error)) {}
    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The error appears only once all bytes have been handed out. Before that a read may
        // return fewer bytes than asked, so the probe must read again to meet the error.
        if (pos_ >= bytes_.size()) return tl::unexpected(error_);
        const std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.data() + pos_, n, buffer.data());
        pos_ += n;
        return n;
    }
    // The offset is taken as absolute whatever the origin, so this source suits callers that seek
    // from the start.
    media::Result<std::uint64_t> seek(media::Whence, std::int64_t offset) override {
        pos_ = static_cast<std::size_t>(offset);
        return pos_;
    }

private:
    std::string bytes_;
    media::Error error_;
    std::size_t pos_ = 0;
};

// Both sources stop after 4 of the 10 header bytes and differ in the error alone. End of file
// means no tag; any other error must come back with its text intact.
TEST(Id3HeaderProbe, ShortReadIsNoneButOtherErrorsAreReturned) {
    FailingSource cut("ID3\x04", media::Error::unexpected_eof());
    auto none = tagio::id3_header_probe(cut);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    FailingSource broken("ID3\x04", media::Error::io(media::IoKind::Other, "Input/output error"));
    auto failed = tagio::id3_header_probe(broken);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text, "Input/output error");
}

}  // namespace
}  // namespace larkspin
