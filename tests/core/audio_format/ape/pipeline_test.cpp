// The decode pipeline over hand-built files and a fake frame decoder: packet
// slicing, seeks and what they do to the worker, refused frames, a dying worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/audio_format/ape/ape_decoder.hpp"
#include "core/audio_format/ape/ape_reader.hpp"
#include "core/media/file_source.hpp"
#include "ape_file_builder.hpp"
#include "fake_frame_decoder.hpp"
#include "support/process_memory.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::ape {
namespace {

using test::ApeLayout;
using test::first_block_of;

constexpr std::uint64_t kFrame = 73728;

// Three full frames of 73,728 blocks and a final one of 1,000, 16-bit stereo.
ApeLayout four_frames() {
    ApeLayout l;
    l.total_frames = 4;
    l.final_blocks = 1000;
    return l;
}

class ApePipelineTest : public ::testing::Test {
protected:
    std::unique_ptr<ApeReader> open(const ApeLayout& layout, std::size_t cut = 0) {
        auto bytes = test::build_ape(layout);
        if (cut) bytes.resize(bytes.size() - cut);
        auto path = dir_.path() / "a.ape";
        test::write_file(path, bytes);
        auto file = media::FileSource::open(path.string());
        EXPECT_TRUE(file);
        auto reader =
            ApeReader::create(std::make_unique<media::MediaSource>(std::move(*file)), {}, test::fake_factory(control_));
        EXPECT_TRUE(reader) << reader.error().display();
        return reader ? std::move(*reader) : nullptr;
    }

    media::Packet next(ApeReader& reader) {
        auto packet = reader.next_packet();
        EXPECT_TRUE(packet) << packet.error().display();
        EXPECT_TRUE(packet && *packet);
        return packet && *packet ? std::move(**packet) : media::Packet{};
    }

    static media::Result<media::SeekedTo> seek_ts(ApeReader& reader, std::uint64_t ts) {
        return reader.seek(media::SeekMode::Accurate, media::SeekTo{ts, std::nullopt});
    }

    std::vector<std::uint32_t> decoded() {
        std::lock_guard lock(control_->mutex);
        return control_->decoded;
    }

    larkspin::test::TempDir dir_;
    std::shared_ptr<test::FakeControl> control_ = std::make_shared<test::FakeControl>();
};

TEST_F(ApePipelineTest, SteadyPlaySlicesFramesIntoPacketsOf4096Blocks) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    std::uint64_t ts = 0;
    std::vector<std::uint64_t> durations;
    for (;;) {
        auto packet = reader->next_packet();
        ASSERT_TRUE(packet) << packet.error().display();
        if (!*packet) break;
        const auto& p = **packet;
        EXPECT_EQ(p.track_id, 0u);
        EXPECT_EQ(static_cast<std::uint64_t>(p.pts), ts);
        EXPECT_EQ(p.dts, p.pts);
        EXPECT_EQ(p.data.size(), p.dur * 4);
        EXPECT_EQ(first_block_of(p.data), ts);
        EXPECT_EQ(p.trim_start + p.trim_end, 0u);
        durations.push_back(p.dur);
        ts += p.dur;
    }
    std::vector<std::uint64_t> expected(3 * 18, 4096);
    expected.push_back(1000);
    EXPECT_EQ(durations, expected);
    EXPECT_EQ(ts, 3 * kFrame + 1000);
    auto again = reader->next_packet();
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);  // the end stays the end
    EXPECT_EQ(decoded(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(control_->created.load(), 1);
}

TEST_F(ApePipelineTest, SeekLandsOnTheExactBlock) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    auto seeked = seek_ts(*reader, 100'000);
    ASSERT_TRUE(seeked);
    EXPECT_EQ(seeked->required_ts, 100'000u);
    EXPECT_EQ(seeked->actual_ts, 100'000u);
    EXPECT_EQ(seeked->track_id, 0u);
    auto p = next(*reader);
    EXPECT_EQ(p.pts, 100'000);
    EXPECT_EQ(p.dur, 4096u);
    EXPECT_EQ(first_block_of(p.data), 100'000u);  // frame 1 from byte (100,000 - 73,728) x 4 = 105,088

    // 1.5 s at 44.1 kHz is block 66,150.
    auto timed = reader->seek(media::SeekMode::Coarse, media::SeekTo{media::Time{1, 500'000'000}, std::nullopt});
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->required_ts, 66'150u);
    EXPECT_EQ(first_block_of(next(*reader).data), 66'150u);
}

TEST_F(ApePipelineTest, SeekTargetsAtAndBeyondTheEnd) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    const std::uint64_t total = 3 * kFrame + 1000;

    auto at_end = seek_ts(*reader, total);
    ASSERT_TRUE(at_end);
    EXPECT_EQ(at_end->actual_ts, total);
    auto none = reader->next_packet();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(reader->has_worker());

    auto beyond = seek_ts(*reader, total + 1);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().display(), "seek error: requested seek timestamp is out-of-range for stream");
    auto huge = reader->seek(media::SeekMode::Accurate,
                             media::SeekTo{media::Time{std::uint64_t{1} << 62, 0}, std::nullopt});
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().display(), "seek error: requested seek timestamp is out-of-range for stream");

    // A seek back inside the stream plays again.
    ASSERT_TRUE(seek_ts(*reader, 3 * kFrame));
    auto last = next(*reader);
    EXPECT_EQ(last.dur, 1000u);
    EXPECT_EQ(first_block_of(last.data), 3 * kFrame);
}

TEST_F(ApePipelineTest, SeekIntoTheMissingPartOfACutShortFileResumesAtItsEnd) {
    auto reader = open(four_frames(), 5);  // ends inside the final frame
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->playable_blocks(), 3 * kFrame);
    auto seeked = seek_ts(*reader, 3 * kFrame + 500);
    ASSERT_TRUE(seeked);
    EXPECT_EQ(seeked->required_ts, 3 * kFrame + 500);
    EXPECT_EQ(seeked->actual_ts, 3 * kFrame);
    auto none = reader->next_packet();
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    ASSERT_TRUE(seek_ts(*reader, 3 * kFrame - 10));
    EXPECT_EQ(next(*reader).dur, 10u);
    auto end = reader->next_packet();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);  // the last whole frame is the end
}

TEST_F(ApePipelineTest, SeeksKeepWorkForTheSameFrameAndStopTheWorkerOtherwise) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    // Frame 0 is pending from creation: a seek inside it keeps the worker.
    ASSERT_TRUE(seek_ts(*reader, 5000));
    EXPECT_TRUE(reader->has_worker());
    EXPECT_EQ(first_block_of(next(*reader).data), 5000u);
    // Frame 0 is now current, frame 1 pending: seeking inside frame 0 moves the read position only.
    ASSERT_TRUE(seek_ts(*reader, 100));
    EXPECT_EQ(first_block_of(next(*reader).data), 100u);
    // Into the pending frame 1: the worker and its work stay.
    ASSERT_TRUE(seek_ts(*reader, kFrame + 7));
    EXPECT_TRUE(reader->has_worker());
    EXPECT_EQ(first_block_of(next(*reader).data), kFrame + 7);
    EXPECT_EQ(control_->created.load(), 1);
    // Frame 2 is pending now; a seek to frame 3 stops the worker, the next packet starts a new one.
    ASSERT_TRUE(seek_ts(*reader, 3 * kFrame + 1));
    EXPECT_FALSE(reader->has_worker());
    EXPECT_EQ(first_block_of(next(*reader).data), 3 * kFrame + 1);
    EXPECT_EQ(control_->created.load(), 2);
}

// The worker is let go: a seek away from a frame it is still decoding returns at
// once, and the reader plays on with a new worker.
TEST_F(ApePipelineTest, SeekDoesNotWaitForTheFrameInHand) {
    control_->held_frames = {1};
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    next(*reader);  // frame 0 taken in, frame 1 requested: the worker holds it
    {
        std::unique_lock lock(control_->mutex);
        ASSERT_TRUE(control_->held.wait_for(lock, std::chrono::seconds(10), [&] { return control_->holding; }));
    }
    std::mutex m;
    std::condition_variable cv;
    bool seeked = false;
    std::thread decoder([&] {
        EXPECT_TRUE(seek_ts(*reader, 3 * kFrame));
        std::lock_guard l(m);
        seeked = true;
        cv.notify_all();
    });
    bool returned;
    {
        std::unique_lock l(m);
        returned = cv.wait_for(l, std::chrono::seconds(2), [&] { return seeked; });
    }
    {
        std::lock_guard lock(control_->mutex);
        control_->let_go = true;
    }
    control_->held.notify_all();
    decoder.join();
    EXPECT_TRUE(returned) << "the seek waited for the worker's frame";
    EXPECT_EQ(first_block_of(next(*reader).data), 3 * kFrame);
    EXPECT_EQ(control_->created.load(), 2);
}

TEST_F(ApePipelineTest, SeekIntoTheLastQuarterOfAFrameDecodesTheNextFrameFirst) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(seek_ts(*reader, 20));
    next(*reader);  // frame 0 current, frame 1 requested
    ASSERT_TRUE(seek_ts(*reader, kFrame - 100));
    auto tail = next(*reader);
    EXPECT_EQ(tail.pts, static_cast<std::int64_t>(kFrame - 100));
    EXPECT_EQ(tail.dur, 100u);
    EXPECT_EQ(decoded(), (std::vector<std::uint32_t>{0, 1}));  // frame 1 was ready before this packet went out
    auto following = next(*reader);
    EXPECT_EQ(following.pts, static_cast<std::int64_t>(kFrame));
    EXPECT_EQ(first_block_of(following.data), kFrame);
}

TEST_F(ApePipelineTest, ShortFrameBecomesOneDatalessPacketThatTheDecoderRefuses) {
    auto& log = larkspin::test::LogCapture::instance();
    control_->short_frames = {1};
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    auto decoder = ApeDecoder::create(reader->tracks()[0].params, {});
    ASSERT_TRUE(decoder);
    for (int i = 0; i < 18; ++i) next(*reader);
    auto gap = next(*reader);
    EXPECT_TRUE(gap.data.empty());
    EXPECT_EQ(gap.pts, static_cast<std::int64_t>(kFrame));
    EXPECT_EQ(gap.dur, kFrame);
    auto refused = (*decoder)->decode(gap);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "malformed stream: ape: frame failed to decode");
    EXPECT_EQ((*decoder)->last_decoded().frames(), 0u);
    EXPECT_NE(log.text().find("larkspin_core::audio_format::ape: ape: frame refused frame=1 reason=\"short frame\""),
              std::string::npos)
        << log.text();

    auto after = next(*reader);
    EXPECT_EQ(after.pts, static_cast<std::int64_t>(2 * kFrame));
    EXPECT_EQ(first_block_of(after.data), 2 * kFrame);
    EXPECT_EQ(control_->created.load(), 2);  // a fresh worker after the refused frame
    auto decoded_packet = (*decoder)->decode(after);
    ASSERT_TRUE(decoded_packet);
    EXPECT_EQ((*decoded_packet)->frames(), 4096u);
}

TEST_F(ApePipelineTest, ShortFrameAfterASeekCoversOnlyTheRestOfThatFrame) {
    control_->short_frames = {2};
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(seek_ts(*reader, 2 * kFrame + 1000));
    auto gap = next(*reader);
    EXPECT_TRUE(gap.data.empty());
    EXPECT_EQ(gap.pts, static_cast<std::int64_t>(2 * kFrame + 1000));
    EXPECT_EQ(gap.dur, kFrame - 1000);
    EXPECT_EQ(next(*reader).pts, static_cast<std::int64_t>(3 * kFrame));
}

TEST_F(ApePipelineTest, DyingWorkerIsReportedAndASeekStartsANewOne) {
    control_->throw_frames = {1};
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    for (int i = 0; i < 18; ++i) next(*reader);
    auto stopped = reader->next_packet();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().display(), "malformed stream: ape: decode worker stopped");
    // The reader stays usable: a seek to another frame brings a new worker.
    ASSERT_TRUE(seek_ts(*reader, 2 * kFrame));
    EXPECT_EQ(first_block_of(next(*reader).data), 2 * kFrame);
    EXPECT_EQ(control_->created.load(), 2);
}

TEST_F(ApePipelineTest, RefusedDecoderParametersFailCreation) {
    control_->refuse = true;
    auto path = dir_.path() / "a.ape";
    test::write_file(path, test::build_ape(four_frames()));
    auto file = media::FileSource::open(path.string());
    ASSERT_TRUE(file);
    auto reader =
        ApeReader::create(std::make_unique<media::MediaSource>(std::move(*file)), {}, test::fake_factory(control_));
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().display(), "unsupported feature: ape: unsupported stream parameters");
}

TEST_F(ApePipelineTest, OldLayoutLastFrameIsReadAsFarAsTheFileGoes) {
    control_->blocks_per_frame = 294'912;  // what the old layout's version implies
    ApeLayout l = four_frames();
    l.version = 3970;
    l.terminating_bytes = 0;
    auto reader = open(l, 50);  // 51 of the last frame's 101 bytes are left
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->whole_frames(), 4u);
    ASSERT_TRUE(seek_ts(*reader, 3 * 294'912));
    EXPECT_EQ(first_block_of(next(*reader).data), 3u * 294'912);
    std::lock_guard lock(control_->mutex);
    // The last job held the skip, the 51 bytes left and nothing more.
    EXPECT_EQ(control_->valid_lengths[3], (3u * 101) % 4 + 51);
}

TEST_F(ApePipelineTest, FramesAreDecodedOnAnApeDecoderThread) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    next(*reader);  // frame 0 decoded, the worker waits for frame 1's job or decodes it
    // A listing taken while other threads end may pass over entries: look a few times.
    bool found = false;
    for (int attempt = 0; attempt < 5 && !found; ++attempt) {
        found = larkspin::test::threads_named("ape-decoder") > 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(ApePipelineTest, TakingTheReaderApartHandsTheSourceBack) {
    auto reader = open(four_frames());
    ASSERT_TRUE(reader);
    next(*reader);
    auto source = reader->into_inner();
    ASSERT_TRUE(source);
    EXPECT_FALSE(reader->has_worker());
}

}  // namespace
}  // namespace larkspin::audio_format::ape
