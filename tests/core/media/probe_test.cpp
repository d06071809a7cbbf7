// The probe's search order: tiers, registration order within a tier, markers that
// sit inside the stream, tags consumed by metadata readers, the search depth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/media/media_source.hpp"
#include "core/media/probe.hpp"

namespace larkspin::media {
namespace {

// A seekable source over bytes in memory. Seeking past the end is allowed and later reads then
// give 0 bytes; seeking before the start fails and leaves the position unchanged.
class MemorySource final : public ReadSeek {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The inner min keeps the subtraction from wrapping when the position lies past the end:
        // with 10 bytes and position 12 it gives 10 - 10 = 0.
        std::size_t n = std::min(buffer.size(), bytes_.size() - std::min(pos_, bytes_.size()));
        if (n) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset) override {
        std::int64_t base = whence == Whence::Start ? 0 : whence == Whence::Current ? static_cast<std::int64_t>(pos_)
                                                                                   : static_cast<std::int64_t>(bytes_.size());
        if (base + offset < 0) return tl::unexpected(Error::io(IoKind::InvalidInput, "seek before the start of the file"));
        pos_ = static_cast<std::size_t>(base + offset);
        return pos_;
    }
    std::optional<std::uint64_t> byte_length() override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// A reader that only remembers who made it and where its stream began.
class NamedReader final : public FormatReader {
public:
    // The options' metadata is taken over, which is how tags read by the probe before the format
    // was found reach the test. Tracks and leading record stay empty.
    NamedReader(std::string name, std::uint64_t start, std::unique_ptr<MediaSource> source, FormatOptions options)
        : info_{1, std::move(name), ""}, start_(start), source_(std::move(source)), metadata_(std::move(options.metadata)) {}
    const FormatInfo& format_info() const override { return info_; }
    const LeadingRecord& leading_record() const override { return leading_; }
    MetadataLog& metadata() override { return metadata_; }
    Result<SeekedTo> seek(SeekMode, const SeekTo&) override { return tl::unexpected(Error::seek(SeekCause::NotSeekable)); }
    const std::vector<Track>& tracks() const override { return tracks_; }
    Result<std::optional<Packet>> next_packet() override { return std::optional<Packet>{}; }
    std::unique_ptr<ReadSeek> into_inner() override { return source_->into_inner(); }
    std::uint64_t start() const { return start_; }

private:
    FormatInfo info_;
    std::uint64_t start_;
    std::unique_ptr<MediaSource> source_;
    MetadataLog metadata_;
    LeadingRecord leading_;
    std::vector<Track> tracks_;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Builds an entry whose check either claims or refuses whatever it is shown, so a test controls
// the outcome by marker, tier and order alone. The lead is the number of bytes between the start
// of the stream and its marker.
ProbeEntry format_entry(std::string name, std::string marker, bool claims = true, std::uint8_t lead = 0) {
    ProbeEntry e;
    e.kind = ProbeKind::FormatReader;
    e.short_name = name;
    e.markers = {bytes(marker)};
    e.marker_lead = lead;
    e.check = [claims](std::span<const std::uint8_t>) -> Result<std::optional<std::uint8_t>> {
        if (claims) return std::optional<std::uint8_t>(255);
        return std::optional<std::uint8_t>();
    };
    e.format_factory = [name](std::unique_ptr<MediaSource> src, FormatOptions opts) -> Result<std::unique_ptr<FormatReader>> {
        // The position has to be read before src is moved into the reader. It is where the probe
        // left the source for the factory, and start() reports it.
        std::uint64_t at = src->position();
        return std::make_unique<NamedReader>(name, at, std::move(src), std::move(opts));
    };
    return e;
}

// A tag "TAG!" + one length byte + that many bytes of title.
class TinyTagReader final : public MetadataReader {
public:
    // Expects the source to stand on the marker itself, since the five bytes read first are the
    // marker and the length. Afterwards the source stands just behind the tag, so the search can
    // go on from there.
    Result<MetadataRevision> read_all(MediaSource& source) override {
        std::uint8_t head[5];
        if (auto r = source.read_exact(head); !r) return tl::unexpected(r.error());
        std::string title(head[4], '\0');
        if (auto r = source.read_exact({reinterpret_cast<std::uint8_t*>(title.data()), title.size()}); !r)
            return tl::unexpected(r.error());
        return MetadataRevision{{Tag{StandardTag::TrackTitle, "TITLE", title}}};
    }
};

// Each layer takes ownership of the one below, and the reader returned holds the source. The data
// is taken by value, so the caller's bytes stay as they were.
Result<std::unique_ptr<FormatReader>> run(const Probe& probe, std::vector<std::uint8_t> data) {
    return probe.format({}, std::make_unique<MediaSource>(std::make_unique<MemorySource>(std::move(data))));
}

// The cast to a reference throws std::bad_cast if the probe returned some other reader. The result
// is valid as long as r keeps its reader.
const NamedReader& named(const std::unique_ptr<FormatReader>& r) { return dynamic_cast<const NamedReader&>(*r); }

// All four markers match at offset 2. The preferred entry refuses, so the choice falls to the
// standard tier, where the entry registered first wins over the second; the fallback entry's
// shorter marker does not help it against a higher tier. The two bytes before the marker are
// skipped, hence the start at 2.
TEST(Probe, TiersBeforeRegistrationOrderAndRefusingChecksPassOn) {
    Probe probe;
    probe.register_entry(ProbeTier::Standard, format_entry("standard-first", "ABCD"));
    probe.register_entry(ProbeTier::Standard, format_entry("standard-second", "ABCD"));
    probe.register_entry(ProbeTier::Preferred, format_entry("preferred-refuses", "ABCD", false));
    probe.register_entry(ProbeTier::Fallback, format_entry("fallback", "AB"));
    auto reader = run(probe, bytes("xxABCDyyyy"));
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ((*reader)->format_info().short_name, "standard-first");
    EXPECT_EQ(named(*reader).start(), 2u);

    // Here the preferred entry accepts, and wins although it was registered last.
    Probe preferred;
    preferred.register_entry(ProbeTier::Standard, format_entry("standard", "ABCD"));
    preferred.register_entry(ProbeTier::Preferred, format_entry("preferred", "ABCD"));
    auto chosen = run(preferred, bytes("ABCD"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ((*chosen)->format_info().short_name, "preferred");
}

TEST(Probe, MarkerInsideTheStreamStartsTheStreamEarlier) {
    Probe probe;
    probe.register_entry(ProbeTier::Standard, format_entry("mp4", "ftyp", true, 4));
    // The literal is split because \x18 directly followed by the f of ftyp would be read as one
    // longer hex escape. The length 16 is given because the text begins with zero bytes. The
    // marker is found at 4, and 4 - 4 puts the start at 0.
    auto reader = run(probe, bytes(std::string_view("\0\0\0\x18" "ftypM4A junk", 16)));
    ASSERT_TRUE(reader);
    EXPECT_EQ(named(*reader).start(), 0u);
}

TEST(Probe, MetadataReaderConsumesItsTagAndTheSearchGoesOn) {
    Probe probe;
    ProbeEntry tag;
    tag.kind = ProbeKind::MetadataReader;
    tag.markers = {bytes("TAG!")};
    tag.check = [](std::span<const std::uint8_t>) -> Result<std::optional<std::uint8_t>> { return std::optional<std::uint8_t>(255); };
    tag.metadata_factory = [] { return std::make_unique<TinyTagReader>(); };
    probe.register_entry(ProbeTier::Preferred, tag);
    // The tag's body holds a marker of the format, which must not be taken.
    probe.register_entry(ProbeTier::Standard, format_entry("fmt", "FMT0"));
    // The tag takes 4 + 1 + 4 = 9 bytes, and its title is the format's own marker at offset 5. A
    // start of 9 shows that the search resumed behind the tag.
    auto data = bytes("TAG!");
    data.push_back(4);
    for (char c : std::string("FMT0")) data.push_back(static_cast<std::uint8_t>(c));
    for (char c : std::string("FMT0 body")) data.push_back(static_cast<std::uint8_t>(c));
    auto reader = run(probe, data);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ(named(*reader).start(), 9u);
    auto& log = (*reader)->metadata();
    ASSERT_EQ(log.revisions.size(), 1u);
    EXPECT_EQ(log.revisions[0].tags[0].value, "FMT0");
}

TEST(Probe, NothingWithinTheSearchDepthIsRefused) {
    Probe probe;
    probe.register_entry(ProbeTier::Standard, format_entry("late", "LATE"));
    std::vector<std::uint8_t> data(Probe::kSearchDepth + 100, 0);
    // The marker exists in the data but lies 10 bytes past the depth, so this tests the limit
    // itself and not merely a missing marker.
    std::memcpy(data.data() + Probe::kSearchDepth + 10, "LATE", 4);
    auto reader = run(probe, data);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().display(), "unsupported feature: no suitable format reader found");

    // The same marker just inside the depth, across window boundaries, is found.
    std::vector<std::uint8_t> inside(300'000, 0);
    // This needs kSearchDepth to be larger than the offset used here; a smaller depth would make
    // the second half fail.
    std::memcpy(inside.data() + 200'001, "LATE", 4);
    auto found = run(probe, inside);
    ASSERT_TRUE(found);
    EXPECT_EQ(named(*found).start(), 200'001u);
}

TEST(Probe, CheckErrorsReachTheCaller) {
    Probe probe;
    ProbeEntry e = format_entry("aiff", "FORM");
    // Unlike an empty optional, which passes the stream on to other entries, an error from a check
    // ends the search and is returned. The data is 4 + 4 + 3 = 11 bytes, one short of the 12 asked
    // for.
    e.check = [](std::span<const std::uint8_t> at) -> Result<std::optional<std::uint8_t>> {
        if (at.size() < 12) return tl::unexpected(Error::unexpected_eof("out of bounds"));
        return std::optional<std::uint8_t>(255);
    };
    probe.register_entry(ProbeTier::Preferred, e);
    auto reader = run(probe, bytes(std::string_view("FORM\0\0\0\0AIF", 11)));
    ASSERT_FALSE(reader);
    EXPECT_TRUE(reader.error().is_unexpected_eof());
    EXPECT_EQ(reader.error().display(), "out of bounds");
}

// Most kinds put a fixed prefix before the detail. An io error shows its own text alone, and a
// reset has a fixed text without detail.
TEST(MediaError, DisplayTexts) {
    EXPECT_EQ(Error::decode("opus: empty packet").display(), "malformed stream: opus: empty packet");
    EXPECT_EQ(Error::seek(SeekCause::NotSeekable).display(), "seek error: stream is not seekable");
    EXPECT_EQ(Error::seek(SeekCause::ForwardOnly).display(), "seek error: stream can only be seeked forward");
    EXPECT_EQ(Error::seek(SeekCause::OutOfRange).display(),
              "seek error: requested seek timestamp is out-of-range for stream");
    EXPECT_EQ(Error::seek(SeekCause::InvalidTrack).display(), "seek error: invalid track id");
    EXPECT_EQ(Error::unsupported("x").display(), "unsupported feature: x");
    EXPECT_EQ(Error::limit("y").display(), "limit reached: y");
    EXPECT_EQ(Error::reset_required().display(), "decoder needs to be reset");
    EXPECT_EQ(Error::io(IoKind::Other, "broken pipe").display(), "broken pipe");
}

}  // namespace
}  // namespace larkspin::media
